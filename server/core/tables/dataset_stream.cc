#include "server/core/tables/dataset_stream.h"

#include <bit>
#include <cstring>

#include "platform/db/result_bounds.h"
#include "server/core/tables/dataset_packet.h"

namespace talvex::core {
namespace {

constexpr char kSignature[4] = {'T', 'V', 'D', 'S'};
constexpr uint8_t kVersion = 1;

// How a value of each field type is stored in a record.
enum Storage : uint8_t { kInteger, kFloat, kDate, kBoolean, kText, kBlob, kNone };

Storage StorageOf(db::DataType type) {
  switch (type) {
    case db::otInteger:
      return kInteger;
    case db::otFloat:
    case db::otNumber:
      return kFloat;
    case db::otDate:
      return kDate;
    case db::otBoolean:
      return kBoolean;
    case db::otString:
    case db::otChar:
    case db::otCString:
    case db::otLong:
    case db::otCLOB:
      return kText;
    case db::otBLOB:
      return kBlob;
    default:
      return kNone;
  }
}

void PutLE(std::string& out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
}

// Reads the body front to back; every read is checked against the bytes left.
class Cursor {
 public:
  explicit Cursor(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  size_t Left() const { return bytes_.size() - at_; }
  const uint8_t* Take(size_t n) {
    if (n > Left()) throw EDatasetPacketError("Data set packet body is truncated");
    const uint8_t* p = bytes_.data() + at_;
    at_ += n;
    return p;
  }
  uint64_t LE(int n) {
    const uint8_t* p = Take(static_cast<size_t>(n));
    uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
  }

 private:
  std::span<const uint8_t> bytes_;
  size_t at_ = 0;
};

}  // namespace

bool IsPacketDataField(const MemField& field) {
  const Storage storage = StorageOf(field.type);
  if (storage == kNone) {
    throw EDatasetPacketError("Field " + field.name + " of type " + std::to_string(field.type) +
                              " cannot be carried in a data set packet");
  }
  return storage != kBlob;
}

DataSetStreamWriter::DataSetStreamWriter(const std::vector<MemField>& fields) {
  for (size_t i = 0; i < fields.size(); ++i) {
    if (IsPacketDataField(fields[i])) data_fields_.push_back(static_cast<int>(i));
  }
  if (data_fields_.empty()) return;
  if (data_fields_.size() > INT16_MAX) throw EDatasetPacketError("Too many fields for a data set packet");
  body_.append(kSignature, sizeof kSignature);
  body_.push_back(static_cast<char>(kVersion));
  PutLE(body_, data_fields_.size(), 2);
  for (int i : data_fields_) {
    const MemField& field = fields[static_cast<size_t>(i)];
    if (field.name.size() > UINT16_MAX) throw EDatasetPacketError("Field name too long: " + field.name);
    body_.push_back(static_cast<char>(field.type));
    PutLE(body_, field.name.size(), 2);
    body_ += field.name;
    storage_.push_back(StorageOf(field.type));
  }
  count_at_ = body_.size();
  PutLE(body_, 0, 4);  // the record count, set by Finish
}

void DataSetStreamWriter::BeginRecord() {
  marks_at_ = body_.size();
  body_.append((data_fields_.size() + 7) / 8, '\0');
  put_ = 0;
  ++records_;
}

void DataSetStreamWriter::Put(const db::Value& value) {
  const size_t i = put_++;
  if (value.IsNull()) {
    body_[marks_at_ + i / 8] = static_cast<char>(body_[marks_at_ + i / 8] | (1 << (i % 8)));
    return;
  }
  switch (storage_[i]) {
    case kInteger:
      PutLE(body_, static_cast<uint64_t>(value.AsInteger()), 8);
      break;
    case kFloat:
      PutLE(body_, std::bit_cast<uint64_t>(value.AsFloat()), 8);
      break;
    case kDate:
      PutLE(body_, std::bit_cast<uint64_t>(value.AsDate().serial), 8);
      break;
    case kBoolean:
      body_.push_back(value.AsBoolean() ? 1 : 0);
      break;
    default: {
      const std::string text = value.AsString();
      if (text.size() > UINT32_MAX) throw EDatasetPacketError("Text too long for a data set packet");
      PutLE(body_, text.size(), 4);
      body_ += text;
    }
  }
}

std::string DataSetStreamWriter::Finish() {
  if (data_fields_.empty()) return {};
  for (int i = 0; i < 4; ++i) body_[count_at_ + i] = static_cast<char>(records_ >> (8 * i));
  return std::move(body_);
}

void ReadDataSetStream(std::span<const uint8_t> body, TMemTable& table) {
  TMemTable read;
  if (!body.empty()) {
    Cursor in(body);
    if (std::memcmp(in.Take(sizeof kSignature), kSignature, sizeof kSignature) != 0) {
      throw EDatasetPacketError("Data set packet body has no signature");
    }
    const auto version = static_cast<uint8_t>(in.LE(1));
    if (version != kVersion) {
      throw EDatasetPacketError("Data set packet body version " + std::to_string(version) +
                                " is not known");
    }
    const auto count = static_cast<size_t>(in.LE(2));
    // Records of no field would cost no bytes: a count could then make rows without end.
    if (count == 0) throw EDatasetPacketError("Data set packet body has no fields");
    std::vector<Storage> storage;
    for (size_t i = 0; i < count; ++i) {
      const auto type = static_cast<db::DataType>(in.LE(1));
      const auto length = static_cast<size_t>(in.LE(2));
      const uint8_t* name = in.Take(length);
      read.fields.push_back({std::string(reinterpret_cast<const char*>(name), length), type});
      storage.push_back(StorageOf(type));
      if (!IsPacketDataField(read.fields.back())) {
        throw EDatasetPacketError("Data set packet body carries a BLOB field");
      }
    }
    const uint64_t records = in.LE(4);
    const size_t marks = (count + 7) / 8;
    // Each record takes at least its NULL marks, so the count cannot pass the bytes left.
    if (records > in.Left() / marks) {
      throw EDatasetPacketError("Data set packet body states more records than it holds");
    }
    if (records * count > static_cast<uint64_t>(kMaxDataSetCells)) {
      throw EDatasetPacketError("Data set packet body holds more than " +
                                std::to_string(kMaxDataSetCells) + " values");
    }
    // What the rows take is charged before they are made: a record's slot, its values and the
    // allocator's header, and a text past the string's own room its bytes, end and header.
    db::Take(read.held, static_cast<int64_t>(records * sizeof(std::vector<db::Value>)));
    read.rows.reserve(static_cast<size_t>(records));
    const auto row_bytes = static_cast<int64_t>(count * sizeof(db::Value)) + kHeapHeaderBytes;
    for (uint64_t r = 0; r < records; ++r) {
      const uint8_t* mark = in.Take(marks);
      db::Take(read.held, row_bytes);
      std::vector<db::Value>& row = read.rows.emplace_back(count);
      for (size_t i = 0; i < count; ++i) {
        if (mark[i / 8] & (1 << (i % 8))) continue;
        switch (storage[i]) {
          case kInteger:
            row[i] = db::Value(static_cast<long long>(in.LE(8)));
            break;
          case kFloat:
            row[i] = db::Value(std::bit_cast<double>(in.LE(8)));
            break;
          case kDate:
            row[i] = db::Value(db::DateTime{std::bit_cast<double>(in.LE(8))});
            break;
          case kBoolean:
            row[i] = db::Value(in.LE(1) != 0);
            break;
          default: {
            const auto length = static_cast<size_t>(in.LE(4));
            const uint8_t* text = in.Take(length);
            db::Take(read.held, HeldTextBytes(length));
            row[i] = db::Value(std::string(reinterpret_cast<const char*>(text), length));
          }
        }
      }
    }
    if (in.Left() != 0) throw EDatasetPacketError("Data set packet body has bytes past its records");
  }
  table = std::move(read);
}

}  // namespace talvex::core
