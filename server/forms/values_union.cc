#include "server/forms/values_union.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "server/core/packages/pkg_values.h"

namespace talvex::forms {
namespace {

enum class PropertyRead { kValue, kReference, kNone };

PropertyRead ReadOf(int32_t mode) {
  switch (mode) {
    case 1: case 4: case 5: case 6: case 7: case 10: case 11: return PropertyRead::kValue;
    case 2: case 3: return PropertyRead::kReference;
    default: return PropertyRead::kNone;
  }
}

int32_t Int(const db::Value& value) { return static_cast<int32_t>(value.AsInteger()); }

// Element indexes of a collection by a key of each element, in the collection's order: each
// property's elements found once, not by a walk of the whole collection per input row.
template <typename Key, typename KeyOf>
std::map<Key, std::vector<int>> IndexBy(const db::ObjectValue& collection, KeyOf key_of) {
  std::map<Key, std::vector<int>> index;
  for (int i = 0; collection.IsCollection() && i < collection.ElementCount(); ++i) {
    index[key_of(collection.ObjElement(i))].push_back(i);
  }
  return index;
}

// The long texts by property and plural: the pieces of each joined in their order.
std::map<std::pair<int32_t, int32_t>, std::string> LongTexts(const db::ObjectValue& pieces) {
  std::map<std::pair<int32_t, int32_t>, std::string> texts;
  for (int i = 0; pieces.IsCollection() && i < pieces.ElementCount(); ++i) {
    const db::ObjectValue& piece = pieces.ObjElement(i);
    texts[{Int(piece.Attr("docprop_id")), Int(piece.Attr("plural"))}] += piece.Attr("doc_prop_clob").AsString();
  }
  return texts;
}

// The text of a value element: its long text when the variable list holds pieces of the same
// property and plural, else its first part. Each value of a multi-valued property keeps its
// own text.
std::string ValueText(const db::ObjectValue& element,
                      const std::map<std::pair<int32_t, int32_t>, std::string>& long_texts) {
  const auto found = long_texts.find({Int(element.Attr("docprop_id")), Int(element.Attr("plural"))});
  if (found != long_texts.end() && !found->second.empty()) return found->second;
  return element.Attr("doc_prop_value#multi_0").AsString();
}

}  // namespace

ValuesUnion::ValuesUnion(const core::TAnyArray& input, db::Session& session)
    : input_(input),
      document_id_(input.GetValue(0, 0).ToInt32()),
      value_ids_(session, "\"T_NUMBER_LIST\""),
      ref_ids_(session, "\"T_NUMBER_LIST\"") {
  for (int32_t r = 0; r < input.Count(); ++r) {
    const PropertyRead read = ReadOf(input.GetValue(r, 2).ToInt32());
    if (read == PropertyRead::kNone) continue;
    (read == PropertyRead::kValue ? value_ids_ : ref_ids_)
        .AppendElement(input.GetValue(r, 1).ToInt32());
  }
}

void ValuesUnion::Fetch(core::TPkgValues& values, double first, double count) {
  if (value_ids_.ElementCount() > 0) {
    values_ = values.DocfGetValuesClob(document_id_, value_ids_, pieces_, false);
  }
  if (ref_ids_.ElementCount() > 0) {
    double total = 0;
    refs_ = values.DocfGetRefs(document_id_, ref_ids_, total, first, count, false);
  }
}

core::TAnyArray ValuesUnion::Table() const {
  const auto values_of = IndexBy<int32_t>(values_, [](const db::ObjectValue& e) { return Int(e.Attr("docprop_id")); });
  const auto refs_of = IndexBy<int32_t>(refs_, [](const db::ObjectValue& e) { return Int(e.Attr("docpropsource_id$")); });
  const auto long_texts = LongTexts(pieces_);
  static const std::vector<int> kNone;
  auto of = [](const std::map<int32_t, std::vector<int>>& index, int32_t docprop_id) -> const std::vector<int>& {
    const auto found = index.find(docprop_id);
    return found == index.end() ? kNone : found->second;
  };
  core::TAnyArray result = core::TAnyArray::CreateTyped(
      {core::akInteger, core::akInteger, core::akNested}, core::NullAware::kOn);
  for (int32_t r = 0; r < input_.Count(); ++r) {
    const int32_t docprop_id = input_.GetValue(r, 1).ToInt32();
    core::TAnyArray cell = core::TAnyArray::CreateTyped(
        {core::akString, core::akString, core::akString}, core::NullAware::kOn);
    switch (ReadOf(input_.GetValue(r, 2).ToInt32())) {
      case PropertyRead::kValue:
        for (const int i : of(values_of, docprop_id)) {
          const db::ObjectValue& element = values_.ObjElement(i);
          cell.AddRow({ValueText(element, long_texts),
                       element.Attr("doc_prop_value#multi_1").AsString(),
                       element.Attr("doc_prop_value#multi_2").AsString()});
        }
        break;
      case PropertyRead::kReference:
        for (const int i : of(refs_of, docprop_id)) {
          const db::ObjectValue& ref = refs_.ObjElement(i);
          cell.AddRow({std::to_string(Int(ref.Attr("doctarget_id$"))),
                       ref.Attr("doc_name$").AsString(), ref.Attr("doc_kind_name$").AsString()});
        }
        break;
      case PropertyRead::kNone:
        break;
    }
    const int32_t row = result.AddRow({input_.GetValue(r, 0).ToInt32(), docprop_id, 0});
    result.GetNested(row, 2).Assign(cell);
  }
  return result;
}

}  // namespace talvex::forms
