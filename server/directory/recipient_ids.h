#pragma once
// The recipients a client names for a document it sends: contact ids (or departments, whose
// users below them receive it), written into an integer array's text ("{1,2}") that a
// statement binds as one value (`= any(cast(:IDS as integer[]))`), never into its SQL.
#include <string>

#include "platform/variant/variant.h"

namespace talvex::directory {

// The ids of `recipients`, a one-dimensional array of variants, from its first element to its
// last. Each element must be an integer, or a text or double holding a whole 32-bit value;
// anything else (Null and Empty included), an empty array or no array fails with
// std::invalid_argument.
std::string RecipientIdsArray(const Variant& recipients);

}  // namespace talvex::directory
