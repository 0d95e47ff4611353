#pragma once
// The data set packet: a whole data set in a variant byte array, as the generic SQL provider
// answers "SELECT" and takes "UPDATES". An 8-byte header (int16 header size, int32 body size
// before compression, int16 field count, little-endian) followed by the body as one zlib
// stream. The body's layout is described in this module's README. BLOB fields stay out.
#include <cstdint>
#include <stdexcept>

#include "platform/variant/variant.h"
#include "server/core/tables/mem_table.h"

namespace talvex::db {
class Query;
}

namespace talvex::core {

class EDatasetPacketError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The packet of a query's whole result (executes `source` when it holds no result); answers
// the packet size. Throws what the query throws.
int32_t DataSetToVariant(db::Query& source, Variant& out);

// The packet of a table's fields and records, as DataSetToVariant packs them.
int32_t MemTableToVariant(const TMemTable& table, Variant& out);

// Loads a packet into `table` (its fields and records, replacing what it held); answers the
// bytes inflated. Throws EDatasetPacketError for a malformed packet (shorter than its header,
// a header size outside it, a body that inflates to another size than stated or past
// kMaxInputBytes, more than kMaxInputCells values, or not a sound body); never reads past the
// packet.
int64_t VariantToMemTable(TMemTable& table, const Variant& packet);

// The fields of `table` a packet carries: all but BLOB fields (the header's field count).
int16_t CountDataFields(const TMemTable& table);

}  // namespace talvex::core
