#pragma once
// The keys that clients send to vocabulary lookups, read as values instead of written into
// SQL: a code as an integer, bare or in quotes ("12", "'12'"), and a name as one SQL string
// literal ("'It''s'").
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace talvex::kernel {

std::optional<int32_t> ParseVocabCode(std::string_view text);
// The literal's value ('' inside stands for one quote); nothing when `text` is not exactly one
// literal.
std::optional<std::string> ParseSqlLiteral(std::string_view text);

}  // namespace talvex::kernel
