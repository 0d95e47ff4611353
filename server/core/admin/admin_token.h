#pragma once
// The admin page's access token: what keeps the page to those who can read the server's files.
#include <string>
#include <string_view>

namespace talvex::core {

// 32 bytes from the system's cryptographic source (getrandom), as 64 lower-case hex digits.
// Throws std::system_error when the source fails.
std::string NewAdminToken();

// Whether `given` equals `token`, in a time that does not tell how much of it matched.
bool SameToken(std::string_view given, std::string_view token);

}  // namespace talvex::core
