#pragma once
// A whole stream as a zlib-compressed byte array and back: how the kernel hands report files
// and stored files to clients and back to disk.
#include <cstddef>
#include <istream>
#include <ostream>
#include <stdexcept>

#include "platform/variant/variant.h"

namespace talvex::core {

class PackError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Large enough for any stored file the server hands out, small enough that a hostile stream
// cannot fill the disk.
inline constexpr size_t kMaxUnpackedSize = size_t{1} << 30;

// The stream's bytes from its start, compressed with zlib at level 9 (zlib format: header and
// Adler-32 trailer), as a byte array with bounds 0 .. n-1. Throws PackError, naming
// "PackStream() error", when the stream cannot be read or compression fails.
Variant PackStream(std::istream& stream);

// Inflates the byte array `packed` into `out` at its position. Throws PackError, naming
// "UnpackStream() error", for a value that is not a byte array, bytes that are not one whole
// zlib stream, output above max_size bytes or a failed write; `out` may then hold part of it.
void UnpackStream(const Variant& packed, std::ostream& out, size_t max_size = kMaxUnpackedSize);

}  // namespace talvex::core
