#pragma once
// Compressed input that inflates far past its size, for the tests of the readers that bound it.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace talvex::testing {

// One zlib stream of `size` zero bytes at `level`, deflated a chunk at a time (the zeros are
// never held whole): about a thousandth of its size.
std::vector<std::uint8_t> ZerosStream(std::size_t size, int level = 1);

}  // namespace talvex::testing
