#pragma once
// The WordCode: a glossary id written in base 126, least significant digit first, over the
// digits 0-9, A-Z, a-z and the code page 1251 letters А-я (bytes 192 to 255), filled up on the
// right with "0" to five characters. Id 0 (a failed lookup) and an unknown word both read
// "00000".
#include <cstdint>
#include <string>

namespace talvex::fulltext {

inline constexpr char kUnknownWordCode[] = "00000";

// The WordCode of `id` in code page 1251 bytes. std::out_of_range for a negative id.
std::string EncodeWordCode(int64_t id);

}  // namespace talvex::fulltext
