/*
 * Turns the packed tables the kernel returns into cell texts and builds the one-column integer
 * tables the tests send as id lists.
 */
#include "server/kernel/tests/list_text.h"

#include "server/core/tables/any_array.h"

namespace talvex::kernel::testing {

std::vector<std::string> ListColumn(const Variant& list, int32_t column) {
  core::TAnyArray table = core::TAnyArray::CreateFromVariant(list, true, core::NullAware::kOn);
  std::vector<std::string> cells;
  // Rows are read in order, each chosen cell through its text form.
  for (int32_t r = 0; r < table.Count(); ++r) cells.push_back(table.GetValue(r, column).ToString());
  return cells;
}

Variant IdTable(const std::vector<int32_t>& values) {
  core::TAnyArray table = core::TAnyArray::CreateTyped({core::akInteger}, core::NullAware::kOn);
  for (int32_t v : values) table.AddRow({v});
  return table.SaveToVariant(true);
}

}  // namespace talvex::kernel::testing
