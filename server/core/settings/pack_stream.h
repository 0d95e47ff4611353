#pragma once
// A whole stream as a zlib-compressed byte array and back: how the kernel hands report files
// and stored files to clients and back to disk.
#include <cstddef>
#include <cstdint>
#include <istream>
#include <ostream>
#include <span>
#include <stdexcept>
#include <vector>

#include "platform/call/call_memory.h"
#include "platform/inflate/charged_inflate.h"
#include "platform/variant/variant.h"

namespace talvex::core {

class PackError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The refusal of a packed value that inflates past the bound its reader set.
class UnpackBoundError : public PackError {
 public:
  using PackError::PackError;
};

// Large enough for any stored file the server hands out, small enough that a hostile stream
// cannot fill the disk.
inline constexpr size_t kMaxUnpackedSize = size_t{1} << 30;

// The bytes compressed with zlib at level 9 (zlib format: header and Adler-32 trailer), as a
// byte array with bounds 0 .. n-1; the compressor's room is charged to the calling thread's
// call while it works (ORA-04030 past the user's share or the total); the result is the
// caller's to count. Throws PackError, naming "PackStream() error", when compression fails.
Variant PackBytes(std::span<const uint8_t> bytes);
// The stream's bytes from its start, packed as PackBytes packs them. Throws PackError, naming
// "PackStream() error", when the stream cannot be read or compression fails.
Variant PackStream(std::istream& stream);

// Inflates the byte array `packed` into `out` at its position, a chunk of 64 KiB at a time (what
// `out` keeps is its own: a file). Throws PackError, naming "UnpackStream() error", for a value
// that is not a byte array, bytes that are not one whole zlib stream or a failed write, and
// UnpackBoundError for output above max_size bytes, as soon as it passes them; `out` may then
// hold part of it.
void UnpackStream(const Variant& packed, std::ostream& out, size_t max_size = kMaxUnpackedSize);

// The bytes `packed` inflates to, at most max_size, in memory charged to the calling thread's
// call (platform/inflate: each step of the output before it is allocated, ORA-04030 past the
// user's share or the total) for as long as they live. Throws as UnpackStream does.
inflate::Inflated UnpackCharged(const Variant& packed, size_t max_size);

// The same as a vector, its size charged to `charge` (which the caller keeps while it keeps the
// bytes) before it is allocated: the stream is inflated once and counted, keeping nothing but a
// chunk, and only a stream within the bound is inflated again into memory (so that a stream of
// a few kilobytes that inflates to gigabytes costs a chunk's memory, whatever the bound).
std::vector<uint8_t> UnpackBytes(const Variant& packed, size_t max_size, call::Charge& charge);

}  // namespace talvex::core
