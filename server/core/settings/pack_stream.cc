#include "server/core/settings/pack_stream.h"

#include <zlib.h>

#include <functional>
#include <iterator>
#include <string>

namespace talvex::core {
namespace {

[[noreturn]] void Fail(const char* operation, const std::string& message) {
  throw PackError(std::string(operation) + " error\r\n" + message);
}

// Inflates `packed` chunk by chunk into `sink`, at most max_size bytes in all. Throws as
// UnpackStream does.
void Inflate(const Variant& packed, size_t max_size,
             const std::function<void(const unsigned char*, size_t)>& sink) {
  if (!packed.IsByteArray()) Fail("UnpackStream()", "the value is not a byte array");
  const std::vector<uint8_t>& input = packed.Bytes();

  z_stream z{};
  if (inflateInit(&z) != Z_OK) Fail("UnpackStream()", "inflateInit failed");
  z.next_in = const_cast<Bytef*>(input.data());
  z.avail_in = static_cast<uInt>(input.size());
  // Input of 4 GiB and more cannot come: a byte array is bounded by 32-bit indexes.

  unsigned char chunk[64 * 1024];
  size_t total = 0;
  int rc = Z_OK;
  try {
    while (rc == Z_OK) {
      z.next_out = chunk;
      z.avail_out = sizeof chunk;
      rc = inflate(&z, Z_NO_FLUSH);
      const size_t produced = sizeof chunk - z.avail_out;
      total += produced;
      if (total > max_size) {
        throw UnpackBoundError("UnpackStream() error\r\nthe unpacked data exceed " +
                               std::to_string(max_size) + " bytes");
      }
      if (produced > 0) sink(chunk, produced);
    }
  } catch (...) {
    inflateEnd(&z);
    throw;
  }
  const bool whole = rc == Z_STREAM_END && z.avail_in == 0;
  // Z_BUF_ERROR with a fresh output chunk: the input ran out before the stream's end.
  std::string error = rc == Z_STREAM_END  ? "data after the end of the stream"
                      : rc == Z_BUF_ERROR ? "the data end before the stream"
                      : z.msg != nullptr  ? z.msg
                                          : zError(rc);
  inflateEnd(&z);
  if (!whole) Fail("UnpackStream()", error);
}

}  // namespace

Variant PackBytes(std::span<const uint8_t> bytes) {
  uLongf size = compressBound(bytes.size());
  std::vector<uint8_t> packed(size);
  int rc = compress2(packed.data(), &size, bytes.data(), bytes.size(), Z_BEST_COMPRESSION);
  if (rc != Z_OK) Fail("PackStream()", zError(rc));
  packed.resize(size);
  return Variant::ByteArray(std::move(packed));
}

Variant PackStream(std::istream& stream) {
  stream.clear();
  if (!stream.seekg(0)) Fail("PackStream()", "the stream cannot be rewound");
  std::vector<uint8_t> input{std::istreambuf_iterator<char>(stream),
                             std::istreambuf_iterator<char>()};
  if (stream.bad()) Fail("PackStream()", "the stream cannot be read");
  return PackBytes(input);
}

void UnpackStream(const Variant& packed, std::ostream& out, size_t max_size) {
  Inflate(packed, max_size, [&](const unsigned char* bytes, size_t size) {
    if (!out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size))) {
      Fail("UnpackStream()", "the stream cannot be written");
    }
  });
}

std::vector<uint8_t> UnpackBytes(const Variant& packed, size_t max_size) {
  size_t size = 0;
  Inflate(packed, max_size, [&](const unsigned char*, size_t produced) { size += produced; });
  std::vector<uint8_t> bytes;
  bytes.reserve(size);
  Inflate(packed, size, [&](const unsigned char* chunk, size_t produced) {
    bytes.insert(bytes.end(), chunk, chunk + produced);
  });
  return bytes;
}

}  // namespace talvex::core
