#pragma once
// The kind on the other side of a back reference (a property of kind 12), which the property's
// object text names in decimal, as the kernel's and the document forms object's property
// lists read it.
#include <cstdint>
#include <optional>
#include <string>

namespace talvex::forms {

// The kind `object` names: digits with blanks around them; none for any other text (an empty
// one, a sign, more than nine digits).
std::optional<int32_t> BackReferenceKind(const std::string& object);

}  // namespace talvex::forms
