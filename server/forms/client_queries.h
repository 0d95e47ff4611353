#pragma once
// The client's own queries that answer (id, text) pairs, as the kernel and the document forms
// object both run them (DocPGetSQLdata, DocPGetSqlView). The text runs as the client sends it,
// in the access layer's read-only mode: exactly one query that cannot write, the session's
// transaction left as it was. Each object writes its own failure line and runs its own
// failure steps.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/variant/variant.h"

namespace talvex::db {
class Session;
}

namespace talvex::forms {

// Runs `sql` on `session` (with `id`, the text followed by "=:id" and ID bound to it: the
// client's text ends in the expression compared with the id) and answers its rows as a
// compressed table of field 0 as an integer and field 1 as a text, by position: 0, or -202
// with `list` left empty when there are none. Throws on any failure (a writing text, a second
// statement, a first field that is no number, fewer than two fields), `list` empty.
int32_t ClientPairs(db::Session& session, const std::string& sql, std::optional<int32_t> id,
                    Variant& list);

}  // namespace talvex::forms
