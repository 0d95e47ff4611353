/*
 * Loads document kinds with their properties through a TDocProvider, caches them per run, and
 * walks one document's value rows. TDoc takes its head from a TDocHeads cache or keeps one of its
 * own. It marks each property pending or excluded by the field filter. NextValue then steps the
 * provider's query, matching each row to a property and looking up vocabulary and computed texts.
 * FStates, FPositions, FCurProp and the last matched indexes carry state between these calls;
 * LoadHead and OpenValues reset them.
 */
#include "server/reports/doc_model.h"

#include <stdexcept>

#include "platform/text/cp1251.h"
#include "platform/text/strings.h"
#include "platform/text/utf.h"

namespace talvex::reports {

std::string TypeLetter(int32_t kind) {
  // The code is cut to one byte, so kind 0 gives 'A' and kind 7 gives 'H'.
  return text::Cp1251ToUtf8(std::string(1, static_cast<char>(static_cast<uint8_t>(65 + kind))));
}

void TDocHead::Load(TDocProvider& provider, int32_t kind_id, std::string_view kind_name) {
  FKindId = kind_id;
  FKindName = std::string(text::Utf8Prefix(text::UpperCase(text::Trim(kind_name)), 255));
  // Cleared first so a reused head does not keep the properties of its former kind.
  FProperties.clear();
  provider.LoadKindProperties(kind_id, FProperties);
  if (FProperties.size() > 255) {
    throw std::range_error("Вид документа " + std::to_string(kind_id) +
                           " имеет больше 255 реквизитов");
  }
}

std::vector<int32_t> TDocHead::FindProperties(std::string_view list) const {
  const std::string upper = text::UpperCase(list);
  std::vector<int32_t> ids;
  for (const TDocProperty& p : FProperties) {
    // The colons must surround a name on both sides: the list ":PRICE:QTY:" matches PRICE and QTY,
    // but "PRICE:QTY" matches neither. Ids follow property order, not list order.
    if (upper.find(":" + p.FName + ":") != std::string::npos) ids.push_back(p.FId);
  }
  return ids;
}

void TDocHead::AssignNameIndexes(TDocTableNames& names) {
  for (TDocProperty& p : FProperties) {
    // Per property, the name is numbered before its format, and the kind's name comes last, so the
    // order of the IndexOf calls fixes the numbers each name gets.
    p.FNameIndex = p.FName.empty() ? TDocTableNames::FEmptyFldIndex
                                   : names.IndexOf(TypeLetter(p.FKind) + p.FName);
    if (!p.FUnitName.empty()) {
      p.FFormatIndex = names.IndexOf("+" + p.FUnitName);
    } else if (p.FKind == 1 && p.FSubtype == 13) {
      p.FFormatIndex = names.IndexOf("+Date_format");
    } else {
      p.FFormatIndex = 0;
    }
  }
  FNameIndex = FKindName.empty() ? TDocTableNames::FEmptyDocIndex : names.IndexOf("-" + FKindName);
}

TDocHead* TDocHeads::Find(int32_t kind_id) {
  const auto found = heads_.find(kind_id);
  return found == heads_.end() ? nullptr : found->second.get();
}

TDocHead& TDocHeads::GetHead(TDocProvider& provider, int32_t kind_id, std::string_view kind_name) {
  if (TDocHead* head = Find(kind_id)) return *head;
  // The head is loaded before it is inserted, so a failed Load leaves no entry in the cache. The
  // map holds unique_ptrs, so references already returned stay valid as it grows.
  auto head = std::make_unique<TDocHead>();
  head->Load(provider, kind_id, kind_name);
  return *heads_.emplace(kind_id, std::move(head)).first->second;
}

TDoc::TDoc(TDocProvider& provider, db::Query* query, TDocHeads* heads)
    : FProvider(provider), FHeads(heads), FQuery(query) {}

void TDoc::LoadHead(int32_t document_id) {
  int32_t kind_id = 0;
  std::string kind_name;
  FProvider.GetDocKind(document_id, kind_id, kind_name);
  if (FHeads != nullptr) {
    // The same kind as the current cached head returns early, keeping FStates, FPositions and
    // FCurProp as they were.
    if (FHead != nullptr && FHead->FKindId == kind_id) return;
    FHead = &FHeads->GetHead(FProvider, kind_id, kind_name);
  } else {
    // Without a cache, the own head is loaded only when absent or of another kind.
    if (FOwnHead == nullptr) {
      FOwnHead = std::make_unique<TDocHead>();
      FOwnHead->Load(FProvider, kind_id, kind_name);
    } else if (FOwnHead->FKindId != kind_id) {
      FOwnHead->Load(FProvider, kind_id, kind_name);
    }
    FHead = FOwnHead.get();
  }
  FCurProp = nullptr;
  // States and positions are sized to the new head here. SetFieldFilter and NextValue index them,
  // so they must follow LoadHead.
  FStates.assign(FHead->FProperties.size(), -1);
  FPositions.assign(FHead->FProperties.size(), 0);
}

void TDoc::SetFieldFilter(const std::vector<int32_t>* ids) {
  FFieldFilter = ids;
  const TDocProperties& props = FHead->FProperties;
  std::unordered_map<int32_t, int32_t> first;  // id -> its first position in the filter
  if (ids != nullptr) {
    // Walking backwards lets earlier positions overwrite later ones, so each id keeps its first
    // position. For example, ids {7,3,7} end with 7→0 and 3→1.
    for (size_t i = ids->size(); i-- > 0;) first[(*ids)[i]] = static_cast<int32_t>(i);
  }
  for (size_t i = 0; i < props.size(); ++i) {
    const auto found = first.find(props[i].FId);
    FStates[i] = ids == nullptr || found != first.end() ? -1 : -2;
    FPositions[i] = found != first.end() ? found->second : 0;
  }
}

void TDoc::OpenValues(int32_t document_id) {
  FProvider.OpenValues(document_id, FQuery);
  FCurIndex = FLastValueIndex = FLastRefIndex = 0;
  if (FHead->FProperties.empty()) {
    FCurProp = nullptr;
    return;
  }
  FCurProp = &FHead->FProperties[0];
  // Exclusions from the filter survive a second OpenValues, while read properties become pending
  // again.
  for (int16_t& state : FStates) {
    if (state != -2) state = -1;
  }
}

void TDoc::LoadStatus(int32_t document_id, TDocTableNames& names) {
  FProvider.GetDocStatus(document_id, FStatusName, FStatusValue);
  FStatusIndex = names.IndexOf("F*Status");
}

std::vector<int32_t> TDoc::SelectFields(std::string_view list) const {
  return FHead->FindProperties(list);
}

bool TDoc::Select(int32_t id, size_t from, int32_t& last) {
  const TDocProperties& props = FHead->FProperties;
  // The search is linear from `from`. `last` is FLastValueIndex or FLastRefIndex, whichever the
  // caller passed.
  for (size_t i = from; i < props.size(); ++i) {
    if (props[i].FId == id) {
      FCurIndex = last = static_cast<int32_t>(i);
      FCurProp = &props[i];
      return true;
    }
  }
  return false;
}

int TDoc::NextValue(bool load_content, TDocValue& value) {
  value.ref = -1;
  value.multi = value.plural = 0;
  value.text.clear();
  value.content = {};
  while (!FProvider.Eof(FQuery)) {
    value.more = false;
    const int32_t id = FProvider.ValueId(FQuery);
    bool deliver = false;
    if (FCurProp != nullptr && id == FCurProp->FId) {
      deliver = true;
    } else if (FProvider.ValueRef(FQuery) == -1) {
      // Rows without a reference search onward from the last value row's property, so they are
      // matched in property order. For property ids [10,20,30], a row of 30 sets the index to 2,
      // and a following row of 20 is then not found and skipped. Reference rows search from the
      // start.
      deliver = Select(id, static_cast<size_t>(FLastValueIndex) + 1, FLastValueIndex);
    } else {
      deliver = Select(id, 0, FLastRefIndex);
    }
    // An excluded property's row is skipped even though Select has already made it FCurProp.
    deliver = deliver && FStates[FCurIndex] != -2;
    if (deliver) {
      switch (FCurProp->FKind) {
        case 2:
        case 3:
          value.ref = FProvider.ValueRef(FQuery);
          // A reference row is delivered only with a target.
          deliver = value.ref != -1;
          break;
        case 6:
          // A content row is delivered even when its content is not loaded.
          if (load_content) {
            FProvider.ValueData(FQuery, value.text, value.plural, value.multi);
            value.content = FProvider.GetDocContent(value.text);
          }
          break;
        case 1:
        case 4:
        case 5:
        case 7:
          FProvider.ValueData(FQuery, value.text, value.plural, value.multi);
          if (FCurProp->FKind == 5) {
            value.text = FProvider.GetValueBySql(FCurProp->FSql, value.text);
          } else if (FCurProp->FKind == 4) {
            value.text = FProvider.GetVocabValueByName(FCurProp->FSql, value.text);
          }
          break;
        default:
          // Kinds outside 1-7 are never delivered.
          deliver = false;
      }
    }
    if (!deliver) {
      FProvider.Next(FQuery);
      continue;
    }
    FStates[FCurIndex] = 0;
    FProvider.Next(FQuery);
    // `more` peeks at the row after this one without consuming it.
    value.more = !FProvider.Eof(FQuery) && FProvider.ValueId(FQuery) == FCurProp->FId;
    return FPositions[FCurIndex];
  }
  return -1;
}

}  // namespace talvex::reports
