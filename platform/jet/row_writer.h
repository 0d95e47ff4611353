#pragma once
// Encodes one row in Jet 4's layout: column count, fixed part, variable part, end-of-data offset,
// variable offsets (last column first), their count, and the null mask (yes/no lives there).
#include <string>
#include <vector>

#include "platform/jet/field_value.h"
#include "platform/jet/table_definition.h"

namespace talvex::jet {

// `fields` holds one value per column of `table`; a memo or OLE field's `stored` is already its
// 12-byte long-value header with any inline bytes.
std::string EncodeRow(const TableDefinition& table, const std::vector<FieldValue>& fields);

// The long-value header for a value kept in the row itself.
std::string InlineLongValue(const std::string& bytes);
// The header for a value kept elsewhere: as one long-value row (`single`) or as a chain.
std::string LongValueReference(std::size_t length, std::uint32_t row_pointer, bool single);

}  // namespace talvex::jet
