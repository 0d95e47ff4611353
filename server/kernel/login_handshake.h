#pragma once
// The login handshake: the greeting hands the client a random challenge with the server's time,
// and the registration expects the MD5 digest of the user's stored password followed by the
// handshake key and that text. Safe to call from any thread.
#include <string>
#include <string_view>

#include "platform/text/datetime.h"

namespace talvex::kernel {

// The client version that greetings and registrations expect.
inline constexpr char kClientVersion[] = "6.5.5.7";

// The handshake key unless the settings' HandshakeKey names another; the clients know it too.
inline constexpr char kDefaultHandshakeKey[] = "T9kQ4vXe2LmZ8rWb6NjC3hYp5";

// The key in use: the settings' HandshakeKey when set and not empty, else the default.
// A secret: never log it.
std::string HandshakeKey();

// A login challenge: 1000 to 1999 characters, each from ' ' to 'y', all drawn uniformly from
// the system's cryptographic random source. Throws std::system_error when the source fails.
std::string MakeChallenge();

// The text handed to the client: the challenge followed at once by the server's date and time
// ("dd.mm.yyyy hh:mm:ss"; the time left out at exactly midnight). The client sends it back
// hashed, so its form is not part of the protocol.
std::string ChallengeText(std::string challenge, text::TDateTime now);

// 32 upper-case hexadecimal digits: MD5 of the stored password followed by the handshake
// (the key and the challenge text), taken in code page 1251 as the clients take it.
std::string LoginDigest(std::string_view stored_password, std::string_view handshake);

// A version's major.minor: its text before the second "."; empty when it has no second ".".
std::string MajorMinor(std::string_view version);

}  // namespace talvex::kernel
