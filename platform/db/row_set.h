#pragma once
// Private to the access layer: the rows of one result, taken as they arrive (libpq's single-row
// mode): small values are copied into blocks of the set's own, each value's text followed by a
// NUL; a large row keeps the single-row result libpq made of it, so that its values are not
// held twice. The bytes it holds are counted against a bound and charged to the calls' memory
// (result_bounds.h): the row that would pass either is refused, so a result never grows past
// them.
#include <cstdint>
#include <deque>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/db/result_bounds.h"
#include "platform/db/result_ptr.h"

namespace talvex::db::internal {

class RowSet {
 public:
  // The set may hold MaxResultBytes() as it is when the set is made.
  explicit RowSet(int columns);
  RowSet(const RowSet&) = delete;
  RowSet& operator=(const RowSet&) = delete;

  // Takes row 0 of a result of `columns()` fields. OracleError ORA-04030 past the bound or the
  // calls' memory; the set then holds the rows before.
  void Append(ResultPtr row);

  int size() const { return static_cast<int>(cells_.size() / (columns_ > 0 ? columns_ : 1)); }
  int columns() const { return columns_; }
  bool IsNull(int row, int column) const { return At(row, column).length < 0; }
  // The value's text ("" for NULL); data() ends with a NUL.
  std::string_view Text(int row, int column) const {
    const Cell& cell = At(row, column);
    return std::string_view(cell.text, cell.length < 0 ? 0 : static_cast<size_t>(cell.length));
  }
  std::int64_t bytes() const { return charge_.bytes(); }
  // What the set may still take before it passes its bound.
  std::int64_t room() const { return charge_.room(); }

 private:
  struct Cell {
    const char* text;
    std::int32_t length;  // -1: NULL
  };
  const Cell& At(int row, int column) const { return cells_[static_cast<size_t>(row) * columns_ + column]; }
  char* Room(size_t bytes);

  int columns_;
  // A deque grows without moving the cells it holds: a vector's doubling copied them again and
  // again, each time into memory the process had not touched yet, which cost more than the
  // reading itself.
  std::deque<Cell> cells_;
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::vector<ResultPtr> kept_;  // large rows, whose values the cells point into
  char* free_ = nullptr;
  size_t left_ = 0;
  ResultCharge charge_;
};

}  // namespace talvex::db::internal
