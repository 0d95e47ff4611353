/*
 * Shared calculation helpers: a guard that the call stack wrapper and its stack id exist, and two
 * readers that turn a kind's function rows or a view property's values into null-aware compressed
 * tables.
 */
#include "server/forms/calc_functions.h"

#include <stdexcept>
#include <string>

#include "platform/db/object_value.h"
#include "server/core/tables/any_array.h"

namespace talvex::forms {

void RequireCalcStack(const core::TDocfCalcCallStackCover* wrapper, int32_t call_stack) {
  if (wrapper == nullptr) throw std::runtime_error("pkgDocfCalcCallStackCover not created");
  if (call_stack <= 0) {
    throw std::runtime_error("pkgDocfCalcCallStackCover.CallStack not created");
  }
}

Variant FunctionList(db::Query& q, int32_t dockind_id) {
  // Closing first lets the same query run again with a new DOCKIND_ID; it is closed again once the
  // rows are read.
  q.Close();
  q.SetVariable("DOCKIND_ID", dockind_id);
  q.Execute();
  core::TAnyArray table = core::TAnyArray::CreateTyped(
      {core::akString, core::akInteger, core::akInteger, core::akString, core::akInteger},
      core::NullAware::kOn);
  for (; !q.Eof(); q.Next()) {
    const std::string script = q.Field("DOCPROP_SCRIPT").AsString();
    // For example, the script "calc|x" gives "calc"; without a '|', find answers npos and substr
    // keeps the whole script.
    table.AddRow({q.Field("DOCPROP_NAME").AsString(),
                  static_cast<int32_t>(q.Field("DOCKIND_ID").AsInteger()),
                  static_cast<int32_t>(q.Field("DOCPROP_ID").AsInteger()),
                  script.substr(0, script.find('|')),
                  static_cast<int32_t>(q.Field("DOCPROP_KIND").AsInteger())});
  }
  q.Close();
  return table.SaveToVariant(true);
}

Variant ViewFieldList(const db::ObjectValue& values) {
  core::TAnyArray table = core::TAnyArray::CreateTyped(
      {core::akString, core::akString, core::akString}, core::NullAware::kOn);
  for (int i = 0; i < values.ElementCount(); ++i) {
    // NULL elements add no row, so the table can have fewer rows than ElementCount.
    if (values.ElementIsNull(i)) continue;
    const db::ObjectValue& value = values.ObjElement(i);
    table.AddRow({value.Attr("doc_prop_value#multi_0").AsString(),
                  value.Attr("doc_prop_value#multi_1").AsString(),
                  value.Attr("doc_prop_value#multi_2").AsString()});
  }
  return table.SaveToVariant(true);
}

}  // namespace talvex::forms
