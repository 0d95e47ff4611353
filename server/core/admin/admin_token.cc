/*
 * Makes the admin page's token from 32 getrandom bytes written as hex, and compares tokens by
 * OR-ing each byte's difference over the whole length instead of stopping at the first mismatch.
 */
#include "server/core/admin/admin_token.h"

#include <sys/random.h>

#include <cerrno>
#include <cstddef>
#include <system_error>

namespace talvex::core {

std::string NewAdminToken() {
  unsigned char bytes[32];
  std::size_t got = 0;
  // getrandom may fill fewer bytes than asked or be interrupted; EINTR retries, and a short read
  // continues at got.
  while (got < sizeof bytes) {
    const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw std::system_error(errno, std::generic_category(), "getrandom");
    got += static_cast<std::size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  for (unsigned char b : bytes) {
    token += kHex[b >> 4];
    token += kHex[b & 0xF];
  }
  return token;
}

bool SameToken(std::string_view given, std::string_view token) {
  if (given.size() != token.size() || token.empty()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < token.size(); ++i) diff |= given[i] ^ token[i];
  return diff == 0;
}

}  // namespace talvex::core
