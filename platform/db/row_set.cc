#include "platform/db/row_set.h"

#include <libpq-fe.h>

#include <cstring>

namespace talvex::db::internal {
namespace {

// Small values share blocks of this size; a row of more than a quarter of one keeps libpq's
// result instead of a copy.
constexpr size_t kBlockBytes = 64 << 10;

}  // namespace

RowSet::RowSet(int columns) : columns_(columns), charge_(MaxResultBytes()) {}

void RowSet::Append(ResultPtr row) {
  PGresult* r = row.get();
  std::int64_t values = 0;
  for (int c = 0; c < columns_; ++c) values += PQgetlength(r, 0, c) + 1;
  // Before anything is taken: a refused row costs nothing more.
  charge_.Add(static_cast<std::int64_t>(columns_) * static_cast<std::int64_t>(sizeof(Cell)) + values);
  const bool keep = static_cast<size_t>(values) > kBlockBytes / 4;
  for (int c = 0; c < columns_; ++c) {
    if (PQgetisnull(r, 0, c)) {
      cells_.push_back({"", -1});
      continue;
    }
    const int length = PQgetlength(r, 0, c);
    if (keep) {
      cells_.push_back({PQgetvalue(r, 0, c), length});  // libpq ends each value with a NUL
      continue;
    }
    char* text = Room(static_cast<size_t>(length) + 1);
    std::memcpy(text, PQgetvalue(r, 0, c), static_cast<size_t>(length));
    text[length] = '\0';
    cells_.push_back({text, length});
  }
  if (keep) kept_.push_back(std::move(row));
}

char* RowSet::Room(size_t bytes) {
  if (bytes > left_) {
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(kBlockBytes));
    free_ = blocks_.back().get();
    left_ = kBlockBytes;
  }
  char* at = free_;
  free_ += bytes;
  left_ -= bytes;
  return at;
}

}  // namespace talvex::db::internal
