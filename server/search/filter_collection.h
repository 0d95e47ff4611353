#pragma once
// Search filters and statements as T_VARCHAR2S collections: long texts reach PL/SQL as pieces
// rather than one long bind value.
#include <string>
#include <string_view>

#include "platform/db/object_value.h"

namespace talvex::db {
class Session;
}

namespace talvex::search {

// Characters (not bytes) per piece: the kernel's filters, the document forms object's, and
// the analytic query's XML text.
inline constexpr int kKernelPieceChars = 128;
inline constexpr int kFormsPieceChars = 256;
inline constexpr int kAnalyticsPieceChars = 255;

// A new T_VARCHAR2S on `session` holding `text` cut into consecutive pieces of `piece_chars`
// characters, elements 0, 1, 2...; the empty text gives an empty collection. Throws what the
// database throws when the type cannot be read, and std::length_error for a text longer than
// a statement may be (db::kMaxStatementBytes), before it is cut: the pieces and their bound
// form hold four times the text, and the statement a filter or a statement's pieces make
// would be refused all the same.
db::ObjectValue FilterCollection(db::Session& session, const std::string& text, int piece_chars);
// The same for a collection of texts of another type (as written in SQL).
db::ObjectValue TextPieces(db::Session& session, std::string_view type, const std::string& text,
                           int piece_chars);
// A new T_VARCHAR2S with one element holding the empty text.
db::ObjectValue EmptyTextCollection(db::Session& session);
// The statement a package handed back in pieces: the non-empty elements in order; an element
// that cannot be read is left out.
std::string StatementText(const db::ObjectValue& statement);

}  // namespace talvex::search
