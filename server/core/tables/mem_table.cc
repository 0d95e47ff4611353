#include "server/core/tables/mem_table.h"

#include <stdexcept>

namespace talvex::core {

TMemTable MemTableFromQuery(db::Query&) { throw std::logic_error("not built yet"); }

}  // namespace talvex::core
