#pragma once
// The rows of a list that a client sends to a writing operation (a compressed packed table),
// with its cells as bind values. Cells are read by position, as the client's editors fill
// them; a list that is no such table, or a row shorter than what is read, fails with the
// table's error, which the operation answers as its failure.
#include <cstdint>

#include "platform/db/value.h"
#include "platform/variant/variant.h"
#include "server/core/tables/any_array.h"

namespace talvex::directory {

class PackedInput {
 public:
  explicit PackedInput(const Variant& list);

  int32_t Count() const { return table_.Count(); }
  Variant Cell(int32_t row, int32_t col) const { return table_.GetValue(row, col); }

  // A cell as text (the empty text and an empty cell bind as NULL).
  db::Value Text(int32_t row, int32_t col) const;
  // A cell as a whole number; an empty cell binds NULL.
  db::Value Integer(int32_t row, int32_t col) const;
  // A cell as a date; an empty cell (a date cell of 0 reads as one) binds NULL.
  db::Value Date(int32_t row, int32_t col) const;

 private:
  core::TAnyArray table_;
};

}  // namespace talvex::directory
