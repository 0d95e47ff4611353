#pragma once
// Type codes of bind variables and result fields, as the Oracle access library numbers them;
// callers compare and store these numbers, so the values are fixed.

#include <cstdint>

namespace talvex::db {

enum DataType : int {
  otSubst = 1,      // substitution variable: its text replaces :NAME / &NAME before execution
  otNumber = 2,     // NUMBER; bound like otFloat
  otInteger = 3,
  otFloat = 4,
  otString = 5,
  otLong = 8,       // LONG; bound like otString
  otDate = 12,
  otChar = 96,      // fixed-length CHAR fields
  otCString = 97,   // null-terminated character string; bound like otString
  otObject = 108,   // object and collection instances
  otCLOB = 112,
  otBLOB = 113,
  otCursor = 116,
  otBoolean = 252,
};

// Where a result field comes from: its table's object id in the database catalog (pg_class)
// and its column's number there (pg_attribute.attnum); both 0 for a field that is no plain
// column of a table or view (an expression, a constant, an aggregate).
struct FieldSource {
  std::uint32_t table = 0;
  int column = 0;
};

}  // namespace talvex::db
