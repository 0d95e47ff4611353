/*
 * Builds the search statement pools and picks slots in them: each entry pairs a busy flag, "0"
 * when free, with a query on the session. ChooseSlot reads flags only through PoolEntry's bounds
 * check, and ClearStatement resets a query but leaves its flag.
 */
#include "server/search/statement_pool.h"

#include <stdexcept>

namespace talvex::search {
namespace {

// Ten slots plus one. When every slot is busy the loop advances 11 times and the return goes one
// further, so a suggestion of 5 gives 7.
constexpr int kSlotProbes = 11;

// Wraps only after slot 9; a slot above 9 just goes up by one.
int32_t NextSlot(int32_t slot) { return slot == kPoolSlots - 1 ? 0 : slot + 1; }

}  // namespace

StatementPool NewStatementPool(int size, int tag, db::Session* session) {
  StatementPool pool;
  pool.reserve(static_cast<std::size_t>(size));
  for (int i = 0; i < size; ++i) {
    pool.push_back({"0", std::make_unique<db::Query>(session)});
    pool.back().query->SetTag(tag);
  }
  return pool;
}

PooledStatement& PoolEntry(StatementPool& pool, int32_t index) {
  if (index < 0 || static_cast<std::size_t>(index) >= pool.size()) {
    throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
  }
  return pool[static_cast<std::size_t>(index)];
}

int32_t ChooseSlot(StatementPool& pool, int32_t suggested) {
  int32_t slot = suggested;
  for (int probe = 0; probe < kSlotProbes; ++probe) {
    if (PoolEntry(pool, slot).flag == "0") return slot;
    slot = NextSlot(slot);
  }
  return NextSlot(slot);
}

void ClearStatement(db::Query& query) {
  query.Close();
  query.SetSQL("");
  query.DeleteVariables();
}

}  // namespace talvex::search
