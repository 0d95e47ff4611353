#include "server/search/statement_pool.h"

namespace talvex::search {

StatementPool NewStatementPool(int size, int tag, db::Session* session) {
  StatementPool pool;
  pool.reserve(static_cast<std::size_t>(size));
  for (int i = 0; i < size; ++i) {
    pool.push_back({"0", std::make_unique<db::Query>(session)});
    pool.back().query->SetTag(tag);
  }
  return pool;
}

}  // namespace talvex::search
