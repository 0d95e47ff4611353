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
// byte array with bounds 0 .. n-1. Throws PackError, naming "PackStream() error", when
// compression fails.
Variant PackBytes(std::span<const uint8_t> bytes);
// The stream's bytes from its start, packed as PackBytes packs them. Throws PackError, naming
// "PackStream() error", when the stream cannot be read or compression fails.
Variant PackStream(std::istream& stream);

// Inflates the byte array `packed` into `out` at its position. Throws PackError, naming
// "UnpackStream() error", for a value that is not a byte array, bytes that are not one whole
// zlib stream or a failed write, and UnpackBoundError for output above max_size bytes, as soon
// as it passes them; `out` may then hold part of it.
void UnpackStream(const Variant& packed, std::ostream& out, size_t max_size = kMaxUnpackedSize);

// The bytes `packed` inflates to, when they are max_size at most: the stream is inflated once
// and counted, keeping nothing but a chunk, and only a stream within the bound is inflated
// again into memory (so that a stream of a few kilobytes that inflates to gigabytes costs a
// chunk's memory, whatever the bound). Throws as UnpackStream does.
std::vector<uint8_t> UnpackBytes(const Variant& packed, size_t max_size);

}  // namespace talvex::core
