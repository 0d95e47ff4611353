#pragma once
// For tests that read the server log or a client protocol: a file's lines without timestamps.
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace talvex::testing {

// Each line as mark + "|" + text (the timestamp left out), any other line (the file's header,
// an empty line) as it is.
inline std::vector<std::string> StampFreeLines(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  std::string line;
  const std::regex first(R"((.) \d\d-[A-Z][a-z]{2}-\d{4} \d\d:\d\d:\d\d (.*))");
  while (std::getline(in, line)) {
    std::smatch m;
    if (std::regex_match(line, m, first)) {
      lines.push_back(m[1].str() + "|" + m[2].str());
    } else {
      lines.push_back(line);
    }
  }
  return lines;
}

}  // namespace talvex::testing
