#pragma once
// The sizes of the texts the layer reads before the database sees them: what translating a text
// holds grows with its tokens, so a text past its bound is refused (DbError) before it is read.
#include <cstddef>

namespace talvex::db {

// The most bytes a statement's text may hold, as given and with its substitution variables put
// in: translating it holds up to 43 times the text (a text of one-byte tokens: 45 MB at the
// bound), and the longest texts the server sends (a search's statement, a client's report
// query) are tens of kilobytes.
inline constexpr std::size_t kMaxStatementBytes = std::size_t{1} << 20;
// The most bytes an anonymous PL/SQL block may hold: its calls cost more again, up to 200 times
// the text (a block of two-byte calls: 52 MB at the bound), and the blocks clients and stored
// texts send are a few calls, or a few thousand statements batched at the most.
inline constexpr std::size_t kMaxBlockBytes = std::size_t{256} << 10;

}  // namespace talvex::db
