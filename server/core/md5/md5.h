#pragma once
// MD5 (RFC 1321) of bytes, written as 32 upper-case hexadecimal digits in digest byte order.
// The login check compares it with the digest a client sends. Safe to call from any thread.
#include <cstddef>
#include <string>
#include <string_view>

namespace talvex::core {

// The digest of the bytes as they stand; callers that hash text for a client convert it to
// the client's code page first. An empty input is the empty message.
std::string Md5HexDigest(std::string_view bytes);
std::string Md5HexDigest(const void* data, std::size_t size);

}  // namespace talvex::core
