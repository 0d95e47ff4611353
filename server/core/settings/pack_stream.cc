/*
 * Packs bytes or a whole stream into a zlib byte-array Variant, and inflates such an array into a
 * stream, a charged buffer or a vector. Each failure of the inflate library is rethrown as a
 * PackError, or as an UnpackBoundError past the bound. Every message reads as the operation, then
 * "\r\n", then the reason. UnpackBytes inflates twice: once to count, then into memory.
 */
#include "server/core/settings/pack_stream.h"

#include <zlib.h>

#include <iterator>
#include <memory>
#include <string>

#include "platform/db/result_bounds.h"

namespace talvex::core {
namespace {

[[noreturn]] void Fail(const char* operation, const std::string& message) {
  // For example: "PackStream() error\r\nthe stream cannot be rewound".
  throw PackError(std::string(operation) + " error\r\n" + message);
}

const std::vector<uint8_t>& PackedBytes(const Variant& packed) {
  if (!packed.IsByteArray()) Fail("UnpackStream()", "the value is not a byte array");
  return packed.Bytes();
}

// Inflates as `inflating` does, its failures in UnpackStream's words.
template <class F>
auto Unpacking(F inflating) {
  try {
    return inflating();
  } catch (const inflate::InflateError& e) {
    // Fail never returns, so every case throws and none falls through.
    switch (e.fault()) {
      case inflate::Fault::kTooLarge:
        throw UnpackBoundError("UnpackStream() error\r\nthe unpacked data exceed " + std::to_string(e.count()) +
                               " bytes");
      case inflate::Fault::kTrailing: Fail("UnpackStream()", "data after the end of the stream");
      case inflate::Fault::kEndsEarly: Fail("UnpackStream()", "the data end before the stream");
      default: Fail("UnpackStream()", e.what());
    }
  }
}

}  // namespace

Variant PackBytes(std::span<const uint8_t> bytes) {
  // compressBound gives zlib's worst-case output size; compress2 then lowers size to what it
  // actually wrote.
  uLongf size = compressBound(bytes.size());
  // The compressor's room for the worst case, charged and left untouched past what it writes.
  call::Charge room_held;
  // The room is charged before it is allocated, so a refused charge allocates nothing.
  db::Take(room_held, static_cast<std::int64_t>(size));
  const std::unique_ptr<uint8_t[]> room = std::make_unique_for_overwrite<uint8_t[]>(size);
  int rc = compress2(room.get(), &size, bytes.data(), bytes.size(), Z_BEST_COMPRESSION);
  if (rc != Z_OK) Fail("PackStream()", zError(rc));
  return Variant::ByteArray(std::vector<uint8_t>(room.get(), room.get() + size));
}

Variant PackStream(std::istream& stream) {
  // Clears eof or fail flags left by an earlier read; otherwise seekg would fail on them.
  stream.clear();
  if (!stream.seekg(0)) Fail("PackStream()", "the stream cannot be rewound");
  std::vector<uint8_t> input{std::istreambuf_iterator<char>(stream),
                             std::istreambuf_iterator<char>()};
  if (stream.bad()) Fail("PackStream()", "the stream cannot be read");
  return PackBytes(input);
}

void UnpackStream(const Variant& packed, std::ostream& out, size_t max_size) {
  const std::vector<uint8_t>& input = PackedBytes(packed);
  Unpacking([&] {
    inflate::ToSink(input, max_size, [&](std::span<const uint8_t> chunk) {
      if (!out.write(reinterpret_cast<const char*>(chunk.data()), static_cast<std::streamsize>(chunk.size()))) {
        Fail("UnpackStream()", "the stream cannot be written");
      }
    });
  });
}

inflate::Inflated UnpackCharged(const Variant& packed, size_t max_size) {
  const std::vector<uint8_t>& input = PackedBytes(packed);
  return Unpacking([&] { return inflate::ToMemory(input, max_size); });
}

std::vector<uint8_t> UnpackBytes(const Variant& packed, size_t max_size, call::Charge& charge) {
  const std::vector<uint8_t>& input = PackedBytes(packed);
  // The first pass keeps only one chunk at a time. It throws as soon as the output passes
  // max_size, so the charge below never exceeds the bound.
  const size_t size = Unpacking([&] { return inflate::InflatedSize(input, max_size); });
  db::Take(charge, static_cast<std::int64_t>(size));
  std::vector<uint8_t> bytes;
  bytes.reserve(size);
  Unpacking([&] {
    // The exact size counted above is the bound here, so the vector never grows past its reserve.
    inflate::ToSink(input, size, [&](std::span<const uint8_t> chunk) { bytes.insert(bytes.end(), chunk.begin(), chunk.end()); });
  });
  return bytes;
}

}  // namespace talvex::core
