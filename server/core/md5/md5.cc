#include "server/core/md5/md5.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace talvex::core {

std::string Md5HexDigest(std::string_view bytes) {
  return Md5HexDigest(bytes.data(), bytes.size());
}

std::string Md5HexDigest(const void* data, std::size_t size) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // EVP_Digest keeps no state behind: its context is cleansed and freed before it returns.
  if (EVP_Digest(data, size, digest, &length, EVP_md5(), nullptr) != 1 || length != 16) {
    throw std::runtime_error("MD5 digest is not available");
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string hex(32, '0');
  for (unsigned i = 0; i < 16; ++i) {
    hex[2 * i] = kHex[digest[i] >> 4];
    hex[2 * i + 1] = kHex[digest[i] & 15];
  }
  return hex;
}

}  // namespace talvex::core
