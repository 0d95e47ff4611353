// The image of a TAnyArray (all numbers little-endian):
//   int32 T (columns), int32 D (data bytes = Count * RowSize), T kind bytes, D bytes of rows,
//   then the tail: per row, per column, the bytes of each text and the whole uncompressed
//   image of each nested table. In a row a text cell is 4 zero bytes (the writer's private
//   reference) and the int32 length; a nested cell is the int32 size of its image (0: none).
#include <zlib.h>

#include <bit>
#include <cstring>
#include <memory>

#include "platform/db/result_bounds.h"
#include "platform/inflate/charged_inflate.h"
#include "platform/text/format.h"
#include "server/core/tables/any_array.h"

namespace talvex::core {
namespace {

constexpr int64_t kMaxImageSize = INT32_MAX;  // sizes in the image are int32

void PutInt32(uint8_t* out, int32_t v) {
  auto u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(u >> (8 * i));
}

void PutDouble(uint8_t* out, double v) {
  uint64_t u = std::bit_cast<uint64_t>(v);
  for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(u >> (8 * i));
}

int32_t GetInt32(const uint8_t* in) {
  uint32_t u = 0;
  for (int i = 3; i >= 0; --i) u = (u << 8) | in[i];
  return static_cast<int32_t>(u);
}

double GetDouble(const uint8_t* in) {
  uint64_t u = 0;
  for (int i = 7; i >= 0; --i) u = (u << 8) | in[i];
  return std::bit_cast<double>(u);
}

[[noreturn]] void FailImage(const std::string& message) { throw EAnyArrayImageError(message); }

std::vector<uint8_t> Deflate(const std::vector<uint8_t>& image) {
  uLongf size = compressBound(image.size());
  // Room for the worst case, left untouched (a zero-filled vector would touch every page of it):
  // the stream holds only the pages it writes.
  const std::unique_ptr<uint8_t[]> room = std::make_unique_for_overwrite<uint8_t[]>(size);
  int rc = compress2(room.get(), &size, image.data(), image.size(), Z_BEST_COMPRESSION);
  if (rc != Z_OK) throw EAnyArrayError(std::string("AnyArray image does not compress: ") + zError(rc));
  return std::vector<uint8_t>(room.get(), room.get() + size);
}

[[noreturn]] void FailTooLarge(const char* verb, size_t max_bytes) {
  throw EAnyArrayImageTooLarge(text::Format("AnyArray image %s more than %d bytes", {verb, max_bytes}));
}

// One whole zlib stream, nothing after it, at most `max_bytes` out, charged while it lives.
inflate::Inflated Inflate(std::span<const uint8_t> stream, size_t max_bytes) {
  try {
    return inflate::ToMemory(stream, max_bytes);
  } catch (const inflate::InflateError& e) {
    switch (e.fault()) {
      case inflate::Fault::kTooLarge: FailTooLarge("inflates to", max_bytes);
      case inflate::Fault::kTrailing:
        FailImage(text::Format("AnyArray image has %d bytes after its zlib stream", {e.count()}));
      default: FailImage(std::string("AnyArray image does not inflate: ") + e.what());
    }
  }
}

// What a row read from an image takes besides its texts (input_bounds.h): its slot, its cells
// and their block.
template <class Row, class Cell>
constexpr int64_t RowBytes(size_t columns) {
  return static_cast<int64_t>(sizeof(Row) + columns * sizeof(Cell)) + kHeapHeaderBytes;
}

}  // namespace

AnyArrayPackedSize TAnyArray::GetPackedSize() const {
  RequireTyped();
  AnyArrayPackedSize size;
  size.kinds = TypesCount();
  size.data = int64_t{Count()} * row_size_;
  for (const Row& row : rows_) {
    for (size_t c = 0; c < types_.size(); ++c) {
      if (types_[c] == akString) {
        size.tail += static_cast<int64_t>(std::get<akString>(row[c]).size());
      } else if (types_[c] == akNested) {
        if (const auto& nested = std::get<akNested>(row[c])) size.tail += nested->PackedSize();
      }
    }
  }
  return size;
}

void TAnyArray::WriteImage(uint8_t* out) const {
  PutInt32(out, TypesCount());
  PutInt32(out + 4, Count() * row_size_);
  std::memcpy(out + 8, types_.data(), types_.size());
  uint8_t* cell = out + 8 + types_.size();
  uint8_t* tail = cell + static_cast<size_t>(Count()) * row_size_;
  for (const Row& row : rows_) {
    for (size_t c = 0; c < types_.size(); ++c) {
      switch (types_[c]) {
        case akInteger: PutInt32(cell, std::get<akInteger>(row[c])); cell += 4; break;
        case akByte: *cell++ = std::get<akByte>(row[c]); break;
        case akFloat:
          std::memcpy(cell, std::get<akFloat>(row[c]).data(), 10);
          cell += 10;
          break;
        case akString: {
          const std::string& text = std::get<akString>(row[c]);
          PutInt32(cell, 0);
          PutInt32(cell + 4, static_cast<int32_t>(text.size()));
          cell += 8;
          std::memcpy(tail, text.data(), text.size());
          tail += text.size();
          break;
        }
        case akDateTime: PutDouble(cell, std::get<akDateTime>(row[c])); cell += 8; break;
        case akNested: {
          const auto& nested = std::get<akNested>(row[c]);
          int64_t size = nested ? nested->PackedSize() : 0;
          PutInt32(cell, static_cast<int32_t>(size));
          cell += 4;
          if (nested) nested->WriteImage(tail);
          tail += size;
          break;
        }
        case akNull: std::memset(cell, 0, 8); cell += 8; break;
      }
    }
  }
}

std::vector<uint8_t> TAnyArray::SaveToBuffer(bool compress) const {
  int64_t size = PackedSize();
  if (size > kMaxImageSize) {
    throw EAnyArrayError(text::Format("AnyArray image of %d bytes is too large", {size}));
  }
  std::vector<uint8_t> image(static_cast<size_t>(size));
  WriteImage(image.data());
  return compress ? Deflate(image) : image;
}

std::vector<uint8_t> TAnyArray::Compress(const std::vector<uint8_t>& image) { return Deflate(image); }

Variant TAnyArray::SaveToVariant(bool compress) const {
  return Variant::ByteArray(SaveToBuffer(compress));
}

void TAnyArray::LoadFromVariant(const Variant& image, bool compressed, size_t max_image_bytes) {
  if (!image.IsByteArray() || image.LowBound() != 0) {
    Clear();
    FailImage("AnyArray image must be a byte array with lower bound 0, not " +
              VarTypeName(image.VType()));
  }
  LoadFromBuffer(image.Bytes(), compressed, max_image_bytes);
}

void TAnyArray::LoadFromBuffer(std::span<const uint8_t> image, bool compressed, size_t max_image_bytes) {
  LoadImage(image, compressed, kMaxImageCells, max_image_bytes);
}

void TAnyArray::LoadImage(std::span<const uint8_t> image, bool compressed, int64_t max_cells,
                          size_t max_bytes) {
  Clear();
  held_ = call::Charge();  // the reading call's, whoever made the table
  int64_t cells_left = max_cells;
  try {
    if (compressed) {
      const inflate::Inflated inflated = Inflate(image, max_bytes);
      ReadImage(inflated.bytes(), 0, cells_left, held_);
    } else {
      if (image.size() > max_bytes) FailTooLarge("holds", max_bytes);
      ReadImage(image, 0, cells_left, held_);
    }
  } catch (...) {
    Clear();
    throw;
  }
}

void TAnyArray::ReadImage(std::span<const uint8_t> image, int depth, int64_t& cells_left,
                          call::Charge& held) {
  if (depth > kMaxImageDepth) {
    FailImage(text::Format("AnyArray image nests tables deeper than %d levels", {kMaxImageDepth}));
  }
  if (image.size() < 8) FailImage(text::Format("AnyArray image is too short: %d bytes", {image.size()}));
  const int32_t types = GetInt32(image.data());
  const int32_t data = GetInt32(image.data() + 4);
  if (types <= 0) FailImage(text::Format("AnyArray image declares %d columns", {types}));
  const size_t after_header = image.size() - 8;
  if (static_cast<size_t>(types) > after_header) {
    FailImage(text::Format("AnyArray image is too short for its %d column kinds", {types}));
  }
  SetTypes(std::vector<uint8_t>(image.begin() + 8, image.begin() + 8 + types));
  if (data < 0 || static_cast<size_t>(data) > after_header - types) {
    FailImage(text::Format("AnyArray image data size %d runs past the end of the image", {data}));
  }
  if (data % row_size_ != 0) {
    FailImage(text::Format("AnyArray image data size %d is not a multiple of the row size %d",
                           {data, row_size_}));
  }

  const int32_t count = data / row_size_;
  // Charged before any row is made: a cell costs tens of bytes, its image one to ten.
  cells_left -= int64_t{count} * static_cast<int64_t>(types_.size());
  if (cells_left < 0) {
    FailImage(text::Format("AnyArray image holds more than %d values", {kMaxImageCells}));
  }
  db::Take(held, int64_t{count} * RowBytes<Row, Cell>(types_.size()));
  Reserve(count);  // bounded by the bytes present
  const uint8_t* cell = image.data() + 8 + types;
  size_t tail = 8 + static_cast<size_t>(types) + static_cast<size_t>(data);
  auto take = [&](int64_t length, int32_t row, size_t col, const char* what) {
    if (length < 0 || static_cast<uint64_t>(length) > image.size() - tail) {
      FailImage(text::Format("AnyArray image %s [%d; %d] of %d bytes runs past the end of the image",
                             {what, row, col, length}));
    }
    std::span<const uint8_t> bytes = image.subspan(tail, static_cast<size_t>(length));
    tail += static_cast<size_t>(length);
    return bytes;
  };
  for (int32_t r = 0; r < count; ++r) {
    Row row = NewRow();
    for (size_t c = 0; c < types_.size(); ++c) {
      switch (types_[c]) {
        case akInteger: row[c].emplace<akInteger>(GetInt32(cell)); cell += 4; break;
        case akByte: row[c].emplace<akByte>(*cell++); break;
        case akFloat: std::memcpy(std::get<akFloat>(row[c]).data(), cell, 10); cell += 10; break;
        case akString: {
          std::span<const uint8_t> bytes = take(GetInt32(cell + 4), r, c, "text");
          db::Take(held, HeldTextBytes(bytes.size()));
          row[c].emplace<akString>(bytes.begin(), bytes.end());
          cell += 8;
          break;
        }
        case akDateTime: row[c].emplace<akDateTime>(GetDouble(cell)); cell += 8; break;
        case akNested: {
          int32_t size = GetInt32(cell);
          cell += 4;
          if (size <= 0) break;  // no table
          db::Take(held, static_cast<int64_t>(sizeof(TAnyArray)) + kHeapHeaderBytes);
          auto nested = std::make_unique<TAnyArray>(null_aware_);
          nested->ReadImage(take(size, r, c, "nested table"), depth + 1, cells_left, held);
          row[c].emplace<akNested>(std::move(nested));
          break;
        }
        case akNull: cell += 8; break;
      }
    }
    rows_.push_back(std::move(row));
  }
  if (tail != image.size()) {
    FailImage(text::Format("AnyArray image has %d bytes past its end", {image.size() - tail}));
  }
}

}  // namespace talvex::core
