#pragma once
// A value made ready for one column: its stored bytes and what its index keys are built from.
// Conversions follow the access layer: a number or date into a text field is its text; a text
// into a number or date field is read as a number or a date; fractions round half away from
// zero to the field's scale (none for integers, four places for currency).
#include <cstdint>
#include <string>

#include "platform/jet/table_definition.h"
#include "platform/jet/value.h"

namespace talvex::jet {

struct FieldValue {
  bool null = true;
  bool flag = false;   // yes/no
  std::string stored;  // fixed: its little-endian bytes; text and memo: UCS-2; OLE and binary: bytes
  std::string text;    // text and memo as UTF-8, for index keys
};

// Throws JetError naming the table and the column when the column cannot hold the value.
FieldValue ConvertValue(const TableDefinition& table, const Column& column, const Value& value);

// Text of a date as "YYYY-MM-DD HH:MM:SS".
std::string DateText(double days);

}  // namespace talvex::jet
