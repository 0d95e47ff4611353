#pragma once
// A whole file read into memory for one reply.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/call/call_memory.h"

namespace talvex::kernel {

// The largest file a reply carries.
inline constexpr std::uintmax_t kMaxReplyFileSize = 120u << 20;

// The bytes of `file`, their size charged to `held` before they are allocated (the caller keeps
// the charge while it keeps them). Throws std::runtime_error when it cannot be opened or read
// whole, or is larger than kMaxReplyFileSize, and ORA-04030 (db::OracleError) past the user's
// share or the total.
std::vector<uint8_t> ReadWholeFile(const std::filesystem::path& file, call::Charge& held);

// The file's lines, each followed by CR LF, for a reply that carries them as a wide string: the
// text, and the copy of four bytes a character that the broker makes to write it, charged to
// the call before they are made and held until the reply is written. Throws as reading a
// protocol's text does (core::ReadProtocolText), ORA-04030 past the user's share or the total.
std::string ReadTextForReply(const std::filesystem::path& file);

}  // namespace talvex::kernel
