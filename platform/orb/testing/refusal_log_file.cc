#include "platform/orb/testing/refusal_log_file.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace talvex::orb::testing {

RefusalLogFile::RefusalLogFile() {
  char path[] = "/tmp/talvex-orb-refusals-XXXXXX";
  close(mkstemp(path));
  path_ = path;
}

RefusalLogFile::~RefusalLogFile() { std::remove(path_.c_str()); }

std::function<void(const std::string&)> RefusalLogFile::Writer() const {
  return [path = path_](const std::string& text) { std::ofstream(path, std::ios::app) << text << "\n"; };
}

std::vector<std::string> RefusalLogFile::Lines(const std::string& containing,
                                               std::chrono::steady_clock::duration hang) const {
  const auto until = std::chrono::steady_clock::now() + hang;
  for (;;) {
    std::ifstream in(path_);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
      if (line.find(containing) != std::string::npos) lines.push_back(line);
    }
    if (!lines.empty() || std::chrono::steady_clock::now() >= until) return lines;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace talvex::orb::testing
