#pragma once
// Index keys as Jet 4 compares them: bytes in lexicographic order. Each column gives a flag
// (0x7F a value, 0x00 NULL) and its value's bytes; a descending column inverts both.
#include <string>

#include "platform/jet/field_value.h"
#include "platform/jet/table_definition.h"

namespace talvex::jet {

// Appends one column's part of a key. Throws JetError naming `index` when the column's value
// has no encoding here (a text character outside the General order's table, a sort order other
// than General).
void AppendKeyColumn(std::string& key, const Column& column, const FieldValue& field, bool ascending,
                     const std::string& index, const std::string& table);

// Whether AppendKeyColumn encodes this column's type and sort order at all.
bool KeyEncodable(const Column& column);

}  // namespace talvex::jet
