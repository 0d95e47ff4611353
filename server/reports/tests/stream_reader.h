#pragma once
// Report streams read back in the tests, with the names of an index section.
#include <string>
#include <vector>

#include "platform/variant/variant.h"

namespace talvex::reports::testing {

// The names of an index section (GetIndex's bytes), as UTF-8 without their type letters.
// Throws std::runtime_error when the section is malformed: a size, count or offset that does
// not add up, or bytes after it.
std::vector<std::string> IndexNames(const Variant& index);

// The records of a body, one line each: "head NAME", "group NAME", "end", and a field as
// "NAME=text" (or "NAME" when empty) followed by " [FORMAT]" when it has a format. Throws
// std::runtime_error for a malformed stream or an index outside `names`.
std::vector<std::string> BodyRecords(const Variant& body, const std::vector<std::string>& names);

}  // namespace talvex::reports::testing
