#pragma once
// The search cursor pools of the kernel and document forms objects: statements kept open
// between calls, each with its busy flag ("0": free).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/query.h"

namespace talvex::search {

struct PooledStatement {
  std::string flag;
  std::unique_ptr<db::Query> query;
};

using StatementPool = std::vector<PooledStatement>;

// Slots that searches take: entries 0 to kPoolSlots - 1.
inline constexpr int32_t kPoolSlots = 10;

// `size` free statements of tag `tag` on `session`.
StatementPool NewStatementPool(int size, int tag, db::Session* session);

// Entry `index` of the pool; std::out_of_range for an index outside it (a client's number
// never reads past the pool).
PooledStatement& PoolEntry(StatementPool& pool, int32_t index);

// The slot a new search takes when the client suggests `suggested`: the first free one of up
// to 11 probes from `suggested` on (after slot 9 comes 0); when all are busy, the one after
// the last probe is taken over (the suggestion + 2, modulo 10). std::out_of_range when a
// probe falls outside the pool.
int32_t ChooseSlot(StatementPool& pool, int32_t suggested);

// Drops the statement's text, variables and open cursor; the entry keeps its flag.
void ClearStatement(db::Query& query);

}  // namespace talvex::search
