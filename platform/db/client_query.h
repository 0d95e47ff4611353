#pragma once
// Private to the access layer: what a statement text sent by a client must look like before the
// layer runs it read-only (Query::SetReadOnly): one query, nothing else. Whether it writes is
// the database's business (the text runs with transaction_read_only on); this check keeps out
// what a read-only transaction still allows and the session could not undo: more statements,
// session commands (DEALLOCATE, CLOSE, FETCH from the layer's cursors, SET, LISTEN ...).
#include <string_view>

namespace talvex::db::internal {

// DbError unless the text is one SELECT, WITH, VALUES or TABLE statement (possibly in
// parentheses), at most followed by one ';'. Semicolons inside literals, quoted identifiers and
// comments do not count.
void CheckClientQuery(std::string_view sql);

}  // namespace talvex::db::internal
