#pragma once
// Private to the access layer: what a query hands its session to run and what comes back.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/data_type.h"
#include "platform/db/result_ptr.h"
#include "platform/db/row_set.h"
#include "platform/db/value.h"

namespace talvex::db::internal {

// Parameter values in libpq's form. Values go as text of unknown type, so that the database
// types them from their use as Oracle does (an integer bind compares with a numeric column
// without a cast); byte strings go as binary bytea. NULL and the empty text are SQL NULL.
class Params {
 public:
  void Add(const Value& value, DataType type);

  int size() const { return static_cast<int>(values_.size()); }
  const char* const* values() const { return values_.data(); }
  const int* lengths() const { return lengths_.data(); }
  const int* formats() const { return formats_.data(); }
  const unsigned* types() const { return types_.data(); }
  // Distinguishes statements that differ only in their parameter types (for the statement cache).
  const std::string& TypeSignature() const { return signature_; }

 private:
  std::deque<std::string> storage_;  // a deque keeps the addresses of its strings
  std::deque<Value> kept_;           // byte strings, sent from where they are
  std::vector<const char*> values_;
  std::vector<int> lengths_;
  std::vector<int> formats_;
  std::vector<unsigned> types_;
  std::string signature_;
};

struct Field {
  std::string name;  // upper-case
  DataType type;
  FieldSource source;
  int size = -1;  // bytes of a fixed-size type (PQfsize), -1 for a variable-size one
  unsigned type_oid = 0;
};

struct Outcome {
  // Rows of a row-returning statement, else null; read once, never changed after: holders
  // may share them.
  std::shared_ptr<const RowSet> rows;
  std::vector<Field> fields;  // empty unless rows came back
  std::int64_t rows_processed = 0;
};

// One statement of a round trip. `reusable` statements are prepared when they run again (the
// statement cache); others (DDL, FETCH from a named cursor) are sent as text each time.
struct Step {
  const std::string* sql;
  const Params* params;
  bool reusable = true;
};

}  // namespace talvex::db::internal
