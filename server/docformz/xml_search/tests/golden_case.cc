#include "server/docformz/xml_search/tests/golden_case.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace talvex::docformz::testing {
namespace {

std::string Visible(std::string text) {
  for (const auto& [mark, byte] : {std::pair<std::string, char>{"<03>", '\x03'}, {"<FF>", '\xFF'}}) {
    for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at)) {
      text.replace(at, mark.size(), 1, byte);
    }
  }
  return text;
}

GoldenCase ReadCase(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  const std::string text = content.str();
  GoldenCase golden{path.filename().string(), {}};
  std::string* section = nullptr;
  bool first_line = true;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) throw std::runtime_error(golden.file + ": a line without CR LF");
    const std::string line = text.substr(at, end - at);
    at = end + 2;
    if (line.rfind("## ", 0) == 0) {
      section = &golden.sections[line.substr(3)];
      first_line = true;
    } else if (section != nullptr) {
      if (!first_line) *section += "\r\n";
      *section += Visible(line);
      first_line = false;
    }
  }
  return golden;
}

}  // namespace

std::vector<GoldenCase> ReadGoldenCases() {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(TALVEX_XML_SEARCH_GOLDEN)) {
    if (entry.path().extension() == ".txt") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  std::vector<GoldenCase> cases;
  for (const auto& file : files) cases.push_back(ReadCase(file));
  return cases;
}

}  // namespace talvex::docformz::testing
