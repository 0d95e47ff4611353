#include "platform/testing/zeros_stream.h"

#include <zlib.h>

#include <algorithm>
#include <stdexcept>

namespace talvex::testing {

std::vector<std::uint8_t> ZerosStream(std::size_t size, int level) {
  z_stream z{};
  if (deflateInit(&z, level) != Z_OK) throw std::runtime_error("deflateInit failed");
  const std::vector<std::uint8_t> zeros(std::size_t{1} << 20);
  std::vector<std::uint8_t> stream, chunk(std::size_t{1} << 16);
  std::size_t left = size;
  int flush = Z_NO_FLUSH;
  do {
    const std::size_t take = std::min(left, zeros.size());
    z.next_in = const_cast<Bytef*>(zeros.data());
    z.avail_in = static_cast<uInt>(take);
    left -= take;
    flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    do {
      z.next_out = chunk.data();
      z.avail_out = static_cast<uInt>(chunk.size());
      deflate(&z, flush);
      stream.insert(stream.end(), chunk.data(), chunk.data() + chunk.size() - z.avail_out);
    } while (z.avail_out == 0);
  } while (flush != Z_FINISH);
  deflateEnd(&z);
  return stream;
}

}  // namespace talvex::testing
