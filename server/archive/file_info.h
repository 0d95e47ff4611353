#pragma once
// Reading the `info` arrays in which clients hand over a file's values by index (name,
// description, content type, content, text to index, kind). Each object reads its own layout
// with these; a malformed info fails with std::invalid_argument, never reads out of bounds.
#include "platform/db/value.h"
#include "platform/variant/variant.h"

namespace talvex::archive {

// Element `index` of `info`, which must be an array of variants of at least `count` elements.
const Variant& InfoElement(const Variant& info, int index, int count);
// A text, or NULL for Empty and Null.
db::Value InfoText(const Variant& v);
// An integer, or NULL for Empty and Null.
db::Value InfoInteger(const Variant& v);
// A content: the bytes of a byte array, or NULL for Empty and Null; anything else fails. The
// bytes are not copied (a file may be a hundred megabytes): `v` must outlive the value, as a
// request's argument outlives the operation that writes it.
db::Value InfoContent(const Variant& v);

}  // namespace talvex::archive
