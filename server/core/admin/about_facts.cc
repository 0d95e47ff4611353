#include "server/core/admin/about_facts.h"

#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cmath>
#include <exception>

#include "platform/text/format.h"
#include "server/core/settings/system_info.h"

namespace talvex::core {
namespace {

std::string ProcessUserName() {
  const passwd* user = getpwuid(geteuid());
  return user != nullptr ? user->pw_name : std::to_string(geteuid());
}

// The kernel's release stands where Windows named its service pack.
std::string KernelRelease() {
  utsname name{};
  return uname(&name) == 0 ? name.release : "";
}

}  // namespace

std::string MemoryText(const MemoryStatus& status) {
  const auto megabytes = static_cast<int64_t>(std::llround(status.total_physical / 1048576.0));
  const auto load = static_cast<int>(std::lround(status.load_percent));
  return text::Format("%dM (Используется: %d%%)", {megabytes, load});
}

AboutFacts ReadAboutFacts() {
  AboutFacts facts;
  facts.net_user = GetNetDomainName() + "/" + ProcessUserName();
  try {
    facts.memory = MemoryText(ReadMemoryStatus());
  } catch (const std::exception&) {
    // The box shows no memory figures rather than none of its facts.
  }
  facts.os = GetOSName() + "/" + KernelRelease();
  return facts;
}

}  // namespace talvex::core
