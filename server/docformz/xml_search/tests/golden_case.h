#pragma once
// The golden translation cases: files of sections ("## name" lines), kept with CR LF line
// ends; "<03>" and "<FF>" stand for the bytes 3 and 255.
#include <map>
#include <string>
#include <vector>

namespace talvex::docformz::testing {

struct GoldenCase {
  std::string file;
  std::map<std::string, std::string> sections;  // each section's lines joined by CR LF
};

// Every *.txt of the golden folder, in name order.
std::vector<GoldenCase> ReadGoldenCases();

}  // namespace talvex::docformz::testing
