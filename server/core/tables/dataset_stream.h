#pragma once
// The body of a data set packet, before compression (layout in this module's README): the data
// fields' names and types, then the records with NULL marks and typed values. BLOB fields stay
// out. Internal to the packet's reader and writer.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/db/value.h"
#include "server/core/tables/input_bounds.h"
#include "server/core/tables/mem_table.h"

namespace talvex::core {

// The writer refuses bodies larger than this (a query's whole result).
inline constexpr int64_t kMaxDataSetBodyBytes = int64_t{256} << 20;
// The reader reads packets that clients send: it refuses bodies larger than this, and records
// past this many values in all.
inline constexpr int64_t kMaxReadBodyBytes = static_cast<int64_t>(kMaxInputBytes);
inline constexpr int64_t kMaxDataSetCells = kMaxInputCells;

// Whether a field of this type is carried in a packet (every type but BLOB). Throws
// EDatasetPacketError for a type that has no packet form (object, cursor, substitution).
bool IsPacketDataField(const MemField& field);

// Writes a body: the field list at construction, then per record one Put per data field in
// order (the indexes of DataFields()).
class DataSetStreamWriter {
 public:
  explicit DataSetStreamWriter(const std::vector<MemField>& fields);
  // Indexes into the constructor's fields of the fields that records carry.
  const std::vector<int>& DataFields() const { return data_fields_; }
  void BeginRecord();
  void Put(const db::Value& value);  // a null value is a NULL mark
  // The finished body; empty when there is no data field.
  std::string Finish();

 private:
  std::vector<int> data_fields_;
  std::vector<uint8_t> storage_;  // per data field
  std::string body_;
  size_t count_at_ = 0;
  size_t marks_at_ = 0;  // this record's NULL marks
  size_t put_ = 0;       // values put in this record
  uint32_t records_ = 0;
};

// Reads a body (empty: no fields, no records) into `table`. EDatasetPacketError when it is not
// a sound body; never reads past it.
void ReadDataSetStream(std::span<const uint8_t> body, TMemTable& table);

}  // namespace talvex::core
