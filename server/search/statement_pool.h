#pragma once
// The search cursor pools of the kernel and document forms objects: statements kept open
// between calls, each with its busy flag ("0": free).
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

// `size` free statements of tag `tag` on `session`.
StatementPool NewStatementPool(int size, int tag, db::Session* session);

}  // namespace talvex::search
