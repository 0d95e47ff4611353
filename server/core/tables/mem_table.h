#pragma once
// TMemTable: an in-memory table of typed records, the form in which a whole data set is held
// while it is packed into or read out of a data set packet.
#include <string>
#include <vector>

#include "platform/call/call_memory.h"
#include "platform/db/data_type.h"
#include "platform/db/value.h"

namespace talvex::db {
class Query;
}

namespace talvex::core {

// One field: its name as the query answers it and its type as the access layer types fields.
struct MemField {
  std::string name;
  db::DataType type;
};

class TMemTable {
 public:
  std::vector<MemField> fields;
  std::vector<std::vector<db::Value>> rows;  // one value per field; NULL is a null db::Value
  // What the rows read from a packet take, charged to the reading call while they live.
  call::Charge held;
};

// Every field and row of an executed query (NULL fields as null values). Throws what the query
// throws.
TMemTable MemTableFromQuery(db::Query& executed);

}  // namespace talvex::core
