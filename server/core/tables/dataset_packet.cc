#include "server/core/tables/dataset_packet.h"

#include <zlib.h>

#include <algorithm>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/call/call_scope.h"
#include "platform/db/query.h"
#include "platform/db/result_bounds.h"
#include "platform/inflate/charged_inflate.h"
#include "server/core/tables/dataset_stream.h"

namespace talvex::core {
namespace {

constexpr int kHeaderSize = 8;

std::vector<MemField> QueryFields(const db::Query& query) {
  std::vector<MemField> fields;
  fields.reserve(static_cast<size_t>(query.FieldCount()));
  for (int i = 0; i < query.FieldCount(); ++i) fields.push_back({query.FieldName(i), query.FieldType(i)});
  return fields;
}

void PutLE(uint8_t* at, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}

// What a record of the body holds besides its values' bytes (its NULL marks, lengths).
constexpr std::int64_t kRecordBytes = 16;

// Header and one zlib stream (level 1: a whole result is packed on every fetch) of the body.
int32_t PackBody(const std::string& body, int16_t field_count, Variant& out) {
  if (static_cast<int64_t>(body.size()) > kMaxDataSetBodyBytes) {
    throw EDatasetPacketError("Data set too large for a packet: " + std::to_string(body.size()) + " bytes");
  }
  z_stream z{};
  if (deflateInit(&z, 1) != Z_OK) throw EDatasetPacketError("zlib: cannot start compression");
  // Room for the worst case, left untouched (a zero-filled vector would touch every page of it).
  const size_t room_size = kHeaderSize + deflateBound(&z, static_cast<uLong>(body.size()));
  const std::unique_ptr<uint8_t[]> room = std::make_unique_for_overwrite<uint8_t[]>(room_size);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
  z.avail_in = static_cast<uInt>(body.size());
  z.next_out = room.get() + kHeaderSize;
  z.avail_out = static_cast<uInt>(room_size - kHeaderSize);
  const int rc = deflate(&z, Z_FINISH);
  const size_t written = z.total_out;
  deflateEnd(&z);
  if (rc != Z_STREAM_END) throw EDatasetPacketError("zlib: compression failed");
  std::vector<uint8_t> packet(room.get(), room.get() + kHeaderSize + written);
  PutLE(packet.data(), kHeaderSize, 2);
  PutLE(packet.data() + 2, static_cast<uint32_t>(body.size()), 4);
  PutLE(packet.data() + 6, static_cast<uint16_t>(field_count), 2);
  const auto size = static_cast<int32_t>(packet.size());
  out = Variant::ByteArray(std::move(packet));
  return size;
}

// Inflates exactly `stated` bytes from `stream`, which must end where the packet ends: the
// stated size is charged to the call before any of it is inflated, and held while the body is.
inflate::Inflated Inflate(std::span<const uint8_t> stream, int64_t stated) {
  try {
    return inflate::ToStatedSize(stream, static_cast<size_t>(stated));
  } catch (const inflate::InflateError& e) {
    switch (e.fault()) {
      case inflate::Fault::kTooLarge:
        throw EDatasetPacketError("Data set packet body inflates past its stated size " + std::to_string(stated));
      case inflate::Fault::kShort:
        throw EDatasetPacketError("Data set packet body inflates to " + std::to_string(e.count()) +
                                  " bytes, not the stated " + std::to_string(stated));
      case inflate::Fault::kTrailing: throw EDatasetPacketError("Data set packet has bytes past its zlib stream");
      default: throw EDatasetPacketError("Data set packet body is not a whole zlib stream");
    }
  }
}

}  // namespace

int32_t DataSetToVariant(db::Query& source, Variant& out) {
  out = Variant();
  if (!source.Active()) source.Execute();
  DataSetStreamWriter writer(QueryFields(source));
  const std::vector<int>& data = writer.DataFields();
  // What the body holds, charged as it grows (its string doubles: twice its values), then the
  // packet until the call ends (its reply carries it); the rows go once the body holds them.
  call::Charge body_charge;
  if (!data.empty()) {
    for (; !source.Eof(); source.Next()) {
      std::int64_t bytes = kRecordBytes;
      for (int i : data) bytes += static_cast<std::int64_t>(source.FieldBytes(i));
      db::Take(body_charge, 2 * bytes);
      writer.BeginRecord();
      for (int i : data) writer.Put(source.FieldIsNull(i) ? db::Value() : source.Field(i));
    }
  }
  source.Close();
  const int32_t size = PackBody(writer.Finish(), static_cast<int16_t>(data.size()), out);
  const call::Refusal refusal = call::HoldUntilCallEnds(size);
  if (refusal != call::Refusal::kNone) {
    out = Variant();
    throw db::MemoryRefused(refusal);
  }
  return size;
}

int32_t MemTableToVariant(const TMemTable& table, Variant& out) {
  out = Variant();
  DataSetStreamWriter writer(table.fields);
  const std::vector<int>& data = writer.DataFields();
  if (!data.empty()) {
    for (const std::vector<db::Value>& row : table.rows) {
      writer.BeginRecord();
      for (int i : data) writer.Put(row.at(static_cast<size_t>(i)));
    }
  }
  return PackBody(writer.Finish(), static_cast<int16_t>(data.size()), out);
}

int64_t VariantToMemTable(TMemTable& table, const Variant& packet) {
  if (!packet.IsByteArray()) throw EDatasetPacketError("Data set packet is not a byte array");
  const std::vector<uint8_t>& bytes = packet.Bytes();
  if (bytes.size() < kHeaderSize) {
    throw EDatasetPacketError("Data set packet of " + std::to_string(bytes.size()) +
                              " bytes is shorter than its header");
  }
  const auto header = static_cast<int16_t>(bytes[0] | bytes[1] << 8);
  const auto stated = static_cast<int32_t>(static_cast<uint32_t>(bytes[2]) | static_cast<uint32_t>(bytes[3]) << 8 |
                                           static_cast<uint32_t>(bytes[4]) << 16 | static_cast<uint32_t>(bytes[5]) << 24);
  // The field count (bytes 6-7) is informative: the body carries the fields.
  if (header < kHeaderSize || static_cast<size_t>(header) > bytes.size()) {
    throw EDatasetPacketError("Data set packet header size " + std::to_string(header) +
                              " lies outside the packet");
  }
  if (stated < 0 || stated > kMaxReadBodyBytes) {
    throw EDatasetPacketError("Data set packet body size " + std::to_string(stated) + " is out of range");
  }
  const inflate::Inflated body = Inflate(std::span(bytes).subspan(static_cast<size_t>(header)), stated);
  ReadDataSetStream(body.bytes(), table);
  return stated;
}

int16_t CountDataFields(const TMemTable& table) {
  const auto count = std::count_if(table.fields.begin(), table.fields.end(), IsPacketDataField);
  if (count > INT16_MAX) throw EDatasetPacketError("Too many fields for a data set packet");
  return static_cast<int16_t>(count);
}

}  // namespace talvex::core
