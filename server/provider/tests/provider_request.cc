#include "server/provider/tests/provider_request.h"

namespace talvex::provider::testing {

Cell Int(int32_t value) { return {core::akInteger, value}; }
Cell Text(std::string value) { return {core::akString, std::move(value)}; }
Cell Float(double value) { return {core::akFloat, value}; }
Cell Date(double tdatetime) { return {core::akDateTime, Variant::Date(tdatetime)}; }
Cell Null() { return {core::akNull, Variant()}; }

Variant Request(const std::string& word, const std::string& sql, const std::vector<Cell>& block,
                const std::string& first) {
  std::vector<Cell> row = {Int(first.empty() ? 4 : 5), Text(word), Text(kFree2), Text(kFree3),
                           Text(sql)};
  if (!first.empty()) row.push_back(Text(first));
  row.insert(row.end(), block.begin(), block.end());
  std::vector<uint8_t> kinds;
  for (const Cell& cell : row) kinds.push_back(cell.kind);
  core::TAnyArray table = core::TAnyArray::CreateTyped(kinds, core::NullAware::kOn);
  table.SetCount(1);
  for (size_t col = 0; col < row.size(); ++col) {
    if (row[col].kind != core::akNull) table.SetValue(0, static_cast<int32_t>(col), row[col].value);
  }
  return table.SaveToVariant(false);
}

core::TAnyArray Table(const Variant& image, bool compressed) {
  return core::TAnyArray::CreateFromVariant(image, compressed, core::NullAware::kOn);
}

}  // namespace talvex::provider::testing
