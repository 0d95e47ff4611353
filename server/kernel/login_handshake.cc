#include "server/kernel/login_handshake.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <system_error>
#include <vector>

#include "platform/text/cp1251.h"
#include "server/core/md5/md5.h"
#include "server/core/settings/settings.h"

namespace talvex::kernel {
namespace {

// Random bytes from the kernel's cryptographic source (never blocks once the system has
// seeded it).
class RandomBytes {
 public:
  uint8_t Next() {
    if (pos_ == buffer_.size()) Refill();
    return buffer_[pos_++];
  }
  // Uniform in 0..bound-1 for bound <= 65536: values of the top partial range are drawn anew.
  uint32_t Below(uint32_t bound) {
    const uint32_t limit = 65536 - 65536 % bound;
    for (;;) {
      const uint32_t value = static_cast<uint32_t>(Next()) << 8 | Next();
      if (value < limit) return value % bound;
    }
  }

 private:
  void Refill() {
    std::size_t filled = 0;
    while (filled < buffer_.size()) {
      const ssize_t got = getrandom(buffer_.data() + filled, buffer_.size() - filled, 0);
      if (got < 0) {
        if (errno == EINTR) continue;
        throw std::system_error(errno, std::generic_category(), "getrandom");
      }
      filled += static_cast<std::size_t>(got);
    }
    pos_ = 0;
  }

  std::vector<uint8_t> buffer_ = std::vector<uint8_t>(4096);
  std::size_t pos_ = buffer_.size();
};

}  // namespace

std::string HandshakeKey() {
  std::string key;
  core::ReadHandshakeKey(key);
  return key.empty() ? kDefaultHandshakeKey : key;
}

std::string MakeChallenge() {
  RandomBytes random;
  const uint32_t length = 1000 + random.Below(1000);
  std::string challenge(length, ' ');
  for (char& c : challenge) c = static_cast<char>(32 + random.Below(90));
  return challenge;
}

std::string ChallengeText(std::string challenge, text::TDateTime now) {
  const text::DateTimeParts t = text::DecodeDateTime(now);
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%02d.%02d.%04d", t.day, t.month, t.year);
  challenge += buffer;
  if (t.hour != 0 || t.minute != 0 || t.second != 0 || t.millisecond != 0) {
    std::snprintf(buffer, sizeof buffer, " %02d:%02d:%02d", t.hour, t.minute, t.second);
    challenge += buffer;
  }
  return challenge;
}

std::string LoginDigest(std::string_view stored_password, std::string_view handshake) {
  std::string input(stored_password);
  input += handshake;
  return core::Md5HexDigest(text::Utf8ToCp1251(input));
}

std::string MajorMinor(std::string_view version) {
  const std::size_t first = version.find('.');
  if (first == std::string_view::npos) return "";
  const std::size_t second = version.find('.', first + 1);
  if (second == std::string_view::npos) return "";
  return std::string(version.substr(0, second));
}

}  // namespace talvex::kernel
