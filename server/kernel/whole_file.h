#pragma once
// A whole file read into memory for one reply.
#include <cstdint>
#include <filesystem>
#include <vector>

namespace talvex::kernel {

// The largest file a reply carries.
inline constexpr std::uintmax_t kMaxReplyFileSize = 120u << 20;

// The bytes of `file`. Throws std::runtime_error when it cannot be opened or read whole, or is
// larger than kMaxReplyFileSize.
std::vector<uint8_t> ReadWholeFile(const std::filesystem::path& file);

}  // namespace talvex::kernel
