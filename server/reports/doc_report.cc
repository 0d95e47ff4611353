/*
 * Drives one report run. The constructor resets the provider's levels and makes the head reader on
 * level 0. SetConfig reads the template's settings through a temporary reader on the shared values
 * query. Each WriteBody walks one head document with WriteDocument, which recurses into referenced
 * documents through PushDoc; each depth reuses one TDoc on its own provider level. Media filter
 * blocks steer the walk: a kind entry's next names the block of its fields, and a field position's
 * next names the block for the documents it references. Criteria grouped by kind name decide
 * whether a document's values are written or only its head record.
 */
#include "server/reports/doc_report.h"

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <span>
#include <stdexcept>

#include "platform/db/result_bounds.h"
#include "platform/text/clock.h"
#include "platform/text/strings.h"
#include "server/core/users/users_registry.h"
#include "server/reports/report_dates.h"

namespace talvex::reports {
namespace {

bool OneOf(int32_t value, std::initializer_list<int32_t> set) {
  return std::find(set.begin(), set.end(), value) != set.end();
}

// Kinds whose values become field records; kinds 2 and 3 are references and are followed in
// WriteDocument instead.
bool Printable(uint8_t kind) { return OneOf(kind, {1, 4, 5, 7}); }

void Replace(std::string& text, char from, char to) {
  std::replace(text.begin(), text.end(), from, to);
}

// Bound for kinds without criteria, so looking a kind up never inserts an entry into
// FKindCriteria.
const std::vector<size_t> kNoCriteria;

}  // namespace

TDocReport::TDocReport(TDocProvider& provider, int32_t user_num)
    : FProvider(provider), FUserNum(user_num) {
  // Set charges the stream's whole room each time it grows, replacing the previous amount; a
  // refused charge throws before the room is taken.
  FStream.SetRoomCheck([this](size_t bytes) { db::ThrowIfRefused(FStreamHeld.Set(static_cast<int64_t>(bytes))); });
  // Must come before LevelQuery, which throws while the provider has no level.
  FProvider.ResetLevels();
  FDocs.push_back(std::make_unique<TDoc>(FProvider, FProvider.LevelQuery(), &FHeads));
}

TDocReport::~TDocReport() = default;

void TDocReport::Protocol(const std::string& text) const {
  if (core::TUsers* users = core::UsrMgr()) users->SQLUser(FUserNum, text, -1, false);
}

// Clearing the filter and its charge first means a template without MEDIAFILTER leaves an empty
// filter, and every later WriteBody then writes nothing.
void TDocReport::SetConfig(int32_t template_id, const std::string& delimiter) {
  FDelimiter = delimiter;
  FDocCount = FHeadCount = 0;
  FStartTime = text::Now();
  Protocol("Начало формирования отчета " + std::to_string(template_id));
  FPrintEmpty = true;
  FFilter.Clear();
  FFilterHeld.Set(0);
  // Made with no values query and no heads cache, so it reads the template on the provider's
  // shared query and its settings are limited to the two names selected below.
  TDoc config(FProvider, nullptr, nullptr);
  config.LoadHead(template_id);
  const std::vector<int32_t> settings = config.SelectFields(":PRINT-EMPTY:MEDIAFILTER:");
  config.SetFieldFilter(&settings);
  config.OpenValues(template_id);
  TDocValue value;
  while (config.NextValue(true, value) != -1) {
    if (config.cur_prop()->FName == "PRINT-EMPTY") FPrintEmpty = value.text != "0";
    if (config.cur_prop()->FName == "MEDIAFILTER") {
      FFilter.Clear();
      // The filter's largest size is charged before it is loaded, so a refused charge fails before
      // the filter takes memory; a later MEDIAFILTER row replaces an earlier one.
      db::ThrowIfRefused(FFilterHeld.Set(static_cast<int64_t>(TDocReportFltr::MostHeldBytes(value.content.bytes()))));
      FFilter.LoadFromStream(value.content.bytes());
    }
  }
}

void TDocReport::SetDefaultHead(int32_t document_id) {
  FDocs[0]->LoadHead(document_id);
  FDefaultHead = true;
}

void TDocReport::AddCriteria(std::vector<TCriteriaQuery> rows) {
  // The limit is tested by subtracting from the limit, which cannot overflow: with 65530 held, 6
  // rows give 6 > 5 and none are appended.
  if (rows.size() > kMaxCriteria - FCriteria.size()) {
    throw std::range_error("Слишком много критериев отчета: больше " +
                           std::to_string(kMaxCriteria));
  }
  for (TCriteriaQuery& row : rows) {
    // The position is taken before push_back, so it is the index the new row gets.
    FKindCriteria[row.FKindName].push_back(FCriteria.size());
    FCriteria.push_back(std::move(row));
  }
}

void TDocReport::WriteBody(int32_t head_id) {
  // A call that failed inside a reference leaves its levels behind.
  while (FTop > 0) PopDoc();
  FDepth = 0;
  // A head is counted even when the empty filter leaves nothing to write.
  ++FHeadCount;
  if (FFilter.FTree.empty()) return;
  // With a default head, the kind loaded by SetDefaultHead is kept and only the values of head_id
  // are read.
  WriteDocument(head_id, *FDocs[0], 0, !FDefaultHead);
}

const TTreeFltrBlock& TDocReport::Block(size_t block) const {
  if (block >= FFilter.FTree.size()) {
    throw std::out_of_range("Блок " + std::to_string(block) + " вне медиафильтра отчета (блоков " +
                            std::to_string(FFilter.FTree.size()) + ")");
  }
  return FFilter.FTree[block];
}

void TDocReport::WriteDocument(int32_t document_id, TDoc& doc, size_t block, bool load_head) {
  if (load_head) doc.LoadHead(document_id);
  TDocHead& head = doc.head();
  const TTreeFltrBlock& kinds = Block(block);
  // A document whose kind has no entry in its block writes no record at all.
  const auto kind = std::find_if(kinds.begin(), kinds.end(), [&](const TTreeFltrEntry& e) {
    return e.id == head.FKindId;
  });
  if (kind == kinds.end()) return;
  const size_t fields = kind->next;
  // Called only for its bounds check, so a filter without the fields block fails before any record
  // is written.
  Block(fields);
  if (head.IsUnindexed()) head.AssignNameIndexes(FNames);
  if (head.FProperties.empty()) return;
  // The echo is written once per run, before the first document that has properties.
  if (!FEchoWritten) WriteCriteriaEcho(head);
  const auto head_name = static_cast<uint16_t>(head.FNameIndex);

  doc.SetFieldFilter(&FFilter.FTreeIds[fields]);
  doc.LoadStatus(document_id, FNames);
  const auto found = FKindCriteria.find(head.FKindName);
  const std::vector<size_t>& criteria = found == FKindCriteria.end() ? kNoCriteria : found->second;
  const bool status_passes =
      criteria.empty() || std::any_of(criteria.begin(), criteria.end(), [&](size_t c) {
        return FCriteria[c].FStatus == doc.status_name();
      });
  // A rejected document still writes its head record, but no fields.
  if (!status_passes || Rejected(doc, document_id, criteria)) {
    FStream.Head(head_name);
    return;
  }

  // Opened again because Rejected has already read the cursor to its end or to the failing row.
  doc.OpenValues(document_id);
  ++FDocCount;
  FStream.Head(head_name);
  WriteField(doc.status_index(), 0, doc.status_value());
  std::optional<uint16_t> group;
  TDoc* child = nullptr;
  TDocValue value;
  for (int position; (position = doc.NextValue(false, value)) != -1;) {
    const TDocProperty& prop = *doc.cur_prop();
    if (prop.FKind == 2 || prop.FKind == 3) {
      // At depth 31, FMaxDepth - 1, reference rows are skipped, so no document below that depth is
      // read.
      if (FDepth == FMaxDepth - 1) continue;
      // Value rows come ordered by property id, so the references of one property are consecutive
      // and share one group.
      if (group != prop.FNameIndex) {
        if (group) FStream.GroupClose();
        FStream.GroupOpen(prop.FNameIndex);
        group = prop.FNameIndex;
      }
      // One child reader serves every document referenced from this one; its level is pushed once
      // and popped at the end.
      if (child == nullptr) child = &PushDoc();
      ++FDepth;
      // The row's position selects the entry in the fields block, and at throws std::out_of_range
      // when the block has no such position.
      WriteDocument(value.ref, *child, Block(fields).at(static_cast<size_t>(position)).next, true);
      --FDepth;
    } else if (Printable(prop.FKind)) {
      WriteValue(doc, prop, value);
    }
  }
  if (FPrintEmpty) {
    for (size_t i = 0; i < head.FProperties.size(); ++i) {
      const TDocProperty& prop = head.FProperties[i];
      // Fields that no value row filled are written empty, unless the field filter leaves them
      // out.
      if (!doc.IsExcluded(i) && doc.IsPending(i) && Printable(prop.FKind)) {
        FStream.Field(prop.FNameIndex, prop.FFormatIndex, "");
      }
    }
  }
  if (group) FStream.GroupClose();
  if (child != nullptr) PopDoc();
}

bool TDocReport::Rejected(TDoc& doc, int32_t document_id, const std::vector<size_t>& criteria) {
  // Without criteria nothing is read and the document passes.
  if (criteria.empty()) return false;
  doc.OpenValues(document_id);
  TDocValue value;
  // Each value row is judged by the criteria on its own property alone: an operator that ends
  // the evaluation ("значение указано") decides that row only, never the rows after it.
  std::vector<CompListType> values;
  std::vector<Crit> crits;
  while (doc.NextValue(false, value) != -1) {
    const TDocProperty& prop = *doc.cur_prop();
    values.clear();
    crits.clear();
    for (size_t c : criteria) {
      const TCriteriaQuery& criterion = FCriteria[c];
      if (criterion.FPropName != prop.FName) continue;
      // Kinds 4 and 5 are compared with the criterion's display value; every other kind with its
      // raw value.
      values.push_back({value.text, prop.FKind, prop.FPattern});
      crits.push_back({FindCompareOperator(criterion.FOperator),
                       prop.FKind == 4 || prop.FKind == 5 ? criterion.FDisplayValue
                                                          : criterion.FValue});
    }
    // The first row whose own criteria fail rejects the whole document; rows with no criterion on
    // their property are passed over.
    if (!values.empty() && !EvaluateCriteria(values, crits)) return true;
  }
  return false;
}

void TDocReport::WriteCriteriaEcho(const TDocHead& head) {
  FEchoWritten = true;
  // The kind record is written only when the kind has criteria of its own.
  if (FKindCriteria.contains(head.FKindName)) FStream.Head(FNames.IndexOf("-*" + head.FKindName));
  for (const TCriteriaQuery& c : FCriteria) {
    // The name is added to the table before the kind test, so criteria on kinds that are not
    // printed still take an index.
    const uint16_t name = FNames.IndexOf(TypeLetter(c.FPropKind) + c.FKindName + "." + c.FPropName);
    if (!OneOf(c.FPropKind, {1, 4, 5, 7})) continue;
    std::string value = c.FDisplayValue;
    if (c.FPropKind == 1) {
      // Patterns 31 and 32 hold date numbers, which are formatted with the run's delimiter.
      value = c.FPattern == 31 || c.FPattern == 32 ? FormatDateNumber(c.FValue, FDelimiter)
                                                   : c.FValue;
    }
    // Example: operator "=" and value "5" give the text ".= 5".
    WriteField(name, 0, "." + c.FOperator + " " + value);
  }
}

void TDocReport::WriteValue(TDoc& doc, const TDocProperty& prop, TDocValue& value) {
  std::string text = value.text;
  if (prop.FSubtype == 13) text = FormatDateNumber(text, FDelimiter);
  if (prop.FSubtype == 11) Replace(text, '.', ',');
  // Subtype 14 gets a leading space when its text contains a minus.
  if (prop.FSubtype == 14 && text.find('-') != std::string::npos) text = " " + text;
  int32_t previous_multi = 0;
  TDocValue next;
  // Reads the further rows of the same property while the previous one says more follows, so the
  // caller's cursor ends past them.
  for (bool more = value.more; more; more = next.more) {
    doc.NextValue(false, next);
    // For kind 1 with one of these patterns, a non-empty row of plural 0 whose multi rises gets
    // its own field named "Name(multi)"; any other row is joined to the text, so "a" followed by
    // "b" gives "a;b".
    if (prop.FKind == 1 && previous_multi < next.multi && next.plural == 0 && !next.text.empty() &&
        OneOf(prop.FPattern, {12, 13, 14, 39, 40, 41})) {
      std::string part = next.text;
      // The part gets the reverse of the replacement the first value got: commas become points.
      if (prop.FSubtype == 11) Replace(part, ',', '.');
      if (prop.FSubtype == 13) part = FormatDateNumber(part, FDelimiter);
      WriteField(FNames.IndexOf(TypeLetter(prop.FKind) + prop.FName + "(" +
                                std::to_string(next.multi) + ")"),
                 prop.FFormatIndex, part);
    } else {
      text += ";" + next.text;
    }
    previous_multi = next.multi;
  }
  WriteField(prop.FNameIndex, prop.FFormatIndex, text);
}

void TDocReport::WriteField(uint16_t name, uint16_t format, const std::string& text) {
  // With PRINT-EMPTY off, texts that are blank or only blanks are dropped.
  if (!FPrintEmpty && text::Trim(text).empty()) return;
  FStream.Field(name, format, text);
}

TDoc& TDocReport::PushDoc() {
  ++FTop;
  // A reader is made the first time each depth is reached and shares the run's heads cache; later
  // pushes only rebind it to the provider's new level.
  if (FDocs.size() <= static_cast<size_t>(FTop)) {
    FDocs.push_back(std::make_unique<TDoc>(FProvider, nullptr, &FHeads));
  }
  FDocs[static_cast<size_t>(FTop)]->SetQuery(FProvider.PushLevel());
  return *FDocs[static_cast<size_t>(FTop)];
}

void TDocReport::PopDoc() {
  // At depth 0 nothing is popped, which keeps FTop and the provider's level in step.
  if (FTop > 0) {
    FProvider.PopLevel();
    --FTop;
  }
}

void TDocReport::Finish() {
  // Elapsed time is the TDateTime difference in days times 86400: a difference of 0.0001 gives
  // 8.64 seconds.
  FStream.IndexSection(FNames.Names());
  Protocol("Отчет сформирован. Головных документов=" + std::to_string(FHeadCount) +
           ".Всего обработано документов=" + std::to_string(FDocCount) +
           ".Время выполнения(сек.)=" + text::FloatToStr((text::Now() - FStartTime) * 86400.0));
}

}  // namespace talvex::reports
