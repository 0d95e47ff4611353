#include "platform/db/tree_walk.h"

namespace talvex::db {

std::string TreeWalk(const std::string& table, const std::string& columns, const std::string& id,
                     const std::string& parent, const std::string& start,
                     const std::string& link) {
  return "with recursive walk as (\n"
         "  select " + columns + ", 1 as level from " + table + " v where " + start + "\n"
         "  union all\n"
         "  select " + columns + ", w.level + 1 from " + table + " v join walk w on v." + parent +
         " = w." + id + link + ")\n"
         "  search depth first by " + id + " set walk_order\n"
         "  cycle " + id + " set is_cycle using walk_path,\n"
         "tree as materialized (select *, walk_order from walk where connect_by_loop(is_cycle))\n";
}

}  // namespace talvex::db
