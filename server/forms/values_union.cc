#include "server/forms/values_union.h"

#include <string>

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

// The text of a value element: the pieces of its long text when the variable list holds any
// of the same property and plural (in their order), else its first part. Each value of a
// multi-valued property keeps its own text.
std::string ValueText(const db::ObjectValue& element, const db::ObjectValue& pieces) {
  const int32_t docprop_id = Int(element.Attr("docprop_id"));
  const int32_t plural = Int(element.Attr("plural"));
  std::string text;
  for (int i = 0; pieces.IsCollection() && i < pieces.ElementCount(); ++i) {
    const db::ObjectValue& piece = pieces.ObjElement(i);
    if (Int(piece.Attr("docprop_id")) != docprop_id || Int(piece.Attr("plural")) != plural) {
      continue;
    }
    text += piece.Attr("doc_prop_clob").AsString();
  }
  return text.empty() ? element.Attr("doc_prop_value#multi_0").AsString() : text;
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
  core::TAnyArray result = core::TAnyArray::CreateTyped(
      {core::akInteger, core::akInteger, core::akNested}, core::NullAware::kOn);
  for (int32_t r = 0; r < input_.Count(); ++r) {
    const int32_t docprop_id = input_.GetValue(r, 1).ToInt32();
    core::TAnyArray cell = core::TAnyArray::CreateTyped(
        {core::akString, core::akString, core::akString}, core::NullAware::kOn);
    switch (ReadOf(input_.GetValue(r, 2).ToInt32())) {
      case PropertyRead::kValue:
        for (int i = 0; values_.IsCollection() && i < values_.ElementCount(); ++i) {
          const db::ObjectValue& element = values_.ObjElement(i);
          if (Int(element.Attr("docprop_id")) != docprop_id) continue;
          cell.AddRow({ValueText(element, pieces_),
                       element.Attr("doc_prop_value#multi_1").AsString(),
                       element.Attr("doc_prop_value#multi_2").AsString()});
        }
        break;
      case PropertyRead::kReference:
        for (int i = 0; refs_.IsCollection() && i < refs_.ElementCount(); ++i) {
          const db::ObjectValue& ref = refs_.ObjElement(i);
          if (Int(ref.Attr("docpropsource_id$")) != docprop_id) continue;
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
