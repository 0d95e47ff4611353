#pragma once
// The converted values of a fill's rows, kept packed between the checks and the writing: one
// byte string per row instead of a FieldValue per field, so that a large fill holds about its
// data's size. Index keys are kept the same way, one buffer per index.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/jet/field_value.h"

namespace talvex::jet {

// Appends the stored part of each field (the null state, the yes/no flag and `stored`).
std::string PackFields(const std::vector<FieldValue>& fields);
// Reads fields packed by PackFields back into `fields` (sized to the table's columns).
void UnpackFields(std::string_view packed, std::vector<FieldValue>& fields);

// The keys of one index, row by row, in one buffer.
class KeyList {
 public:
  void Reserve(std::size_t rows, std::size_t bytes);
  void Add(std::string_view key);
  std::string_view Key(std::size_t row) const;
  std::size_t Size() const { return ends_.size(); }
  std::size_t Bytes() const { return bytes_.size(); }
  // Row numbers in key order, equal keys in row order.
  std::vector<std::uint32_t> Order() const;

 private:
  std::string bytes_;
  std::vector<std::uint32_t> ends_;
};

}  // namespace talvex::jet
