#pragma once
// Oracle's hierarchical query (START WITH ... CONNECT BY PRIOR) in PostgreSQL's form, for
// statement texts: a walk WITH RECURSIVE that keeps what Oracle gives, the depth as `level`,
// depth-first order, a WHERE applied after the walk and a failure on a loop.
#include <string>

namespace talvex::db {

// A walk over `table` as CONNECT BY walks it: `columns` (each written "v.<name>") of the rows
// that `start` selects (alias v), then of their children (the rows whose `parent` equals the
// row's `id`, with the conditions `link` adds over v), each with its depth as `level` (1 for a
// start row) and `walk_order` for depth-first order (siblings by `id`). The text is the WITH
// list naming the walk "tree"; the caller appends the select over tree, whose WHERE thus
// applies after the walk, as Oracle's does. A row that comes back on its own path fails the
// statement with ORA-01436, as Oracle's walk does (connect_by_loop, schema/compat). Walking up
// towards the root is the same walk with `id` and `parent` swapped.
std::string TreeWalk(const std::string& table, const std::string& columns, const std::string& id,
                     const std::string& parent, const std::string& start,
                     const std::string& link = "");

}  // namespace talvex::db
