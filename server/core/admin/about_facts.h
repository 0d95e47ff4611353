#pragma once
// What the about box tells of the server and its machine.
#include <string>

#include "server/core/memory/memory_status.h"

namespace talvex::core {

// The server's version, as the about box shows it.
inline constexpr char kServerVersion[] = "6.5.5.7";

struct AboutFacts {
  std::string net_user;  // "<network domain>/<the user the server runs as>"
  std::string owner;     // always empty
  std::string memory;    // MemoryText
  std::string os;        // "<operating system>/<kernel release>"
};

// Reads the facts now. A memory status that cannot be read leaves its text empty.
AboutFacts ReadAboutFacts();

// "<total physical megabytes, rounded>M (Используется: <load, rounded>%)".
std::string MemoryText(const MemoryStatus& status);

}  // namespace talvex::core
