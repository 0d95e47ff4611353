#include "platform/db/row_set.h"

#include <libpq-fe.h>

#include <cstring>

namespace talvex::db::internal {
namespace {

// Small values share blocks of this size; a value of more than a quarter of one gets a block of
// its own.
constexpr size_t kBlockBytes = 64 << 10;

}  // namespace

RowSet::RowSet(int columns) : columns_(columns), charge_(MaxResultBytes()) {}

void RowSet::Append(const pg_result* row) {
  PGresult* r = const_cast<PGresult*>(row);
  std::int64_t bytes = static_cast<std::int64_t>(columns_) * static_cast<std::int64_t>(sizeof(Cell));
  for (int c = 0; c < columns_; ++c) bytes += PQgetlength(r, 0, c) + 1;
  charge_.Add(bytes);  // before anything is taken: a refused row costs nothing more
  for (int c = 0; c < columns_; ++c) {
    if (PQgetisnull(r, 0, c)) {
      cells_.push_back({"", -1});
      continue;
    }
    const int length = PQgetlength(r, 0, c);
    char* text = Room(static_cast<size_t>(length) + 1);
    std::memcpy(text, PQgetvalue(r, 0, c), static_cast<size_t>(length));
    text[length] = '\0';
    cells_.push_back({text, length});
  }
}

char* RowSet::Room(size_t bytes) {
  if (bytes > kBlockBytes / 4) {  // a block of its own; the shared one keeps its room
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(bytes));
    return blocks_.back().get();
  }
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
