#pragma once
// Reads a stored row back into values, one per column of the definition (NULL where the row has
// none): the catalog is read this way, and so are the checks of what a fill wrote.
#include <vector>

#include "platform/jet/data_page.h"
#include "platform/jet/table_definition.h"
#include "platform/jet/value.h"

namespace talvex::jet {

// Numbers come back as int64 (byte, integer, long, currency in ten-thousandths), double (single,
// double), Date, bool; text and memo as UTF-8; OLE, binary and GUID as Bytes (GUID: its 16
// stored bytes). Long values are followed with a bound and a cycle check.
std::vector<Value> ReadRow(const PageImage& image, const TableDefinition& table, RowSpan row);

// Every live row of the table, page by page in its page map's order.
std::vector<std::vector<Value>> ReadAllRows(const PageImage& image, const TableDefinition& table);

// The bytes of a long value from its 12-byte header and what follows it in the row.
std::string ReadLongValue(const PageImage& image, const std::uint8_t* field, std::size_t length);

}  // namespace talvex::jet
