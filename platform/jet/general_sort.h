#pragma once
// Text keys in the General sort order of Access 2000-2003 (sort order 0x409, version 0): case
// is ignored; letters and digits give their weights inline; accents follow in a second part by
// position; punctuation that the order ignores follows last with its position.
#include <string>
#include <string_view>

namespace talvex::jet {

// Appends the key of a text given as stored, in UCS-2 little-endian (without the column's flag
// byte). Answers false, appending nothing, when a character has no code here (the ranges
// carried are in general_sort_codes.inc) or the text combines codes in a way whose key is not
// certain (the README lists them).
bool AppendGeneralSortKey(std::string& key, std::string_view ucs2);

}  // namespace talvex::jet
