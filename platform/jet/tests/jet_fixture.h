#pragma once
// What the filler's tests share: the Access files of the shared fixtures, their row files as
// the filler's values, and the two independent readers run on a written file.
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "platform/jet/value.h"

namespace talvex::jet::testing {

std::string FixturePath(const std::string& name);

struct RowFile {
  std::vector<std::string> columns;
  std::vector<std::vector<Value>> rows;   // as the filler takes them
  std::vector<nlohmann::json> objects;    // as the file holds them
};
// A JSON-lines row file; text values stay text, as a query's columns hand them over.
RowFile ReadRowFile(const std::string& name);

// Output of a command run by the shell with LC_ALL=C.UTF-8, whatever the test's own locale:
// mdbtools converts table names through the locale's character set, and without one a
// Cyrillic name fails. The test fails when the command exits non-zero.
std::string Run(const std::string& command);

// A table read by mdbtools' mdb-json / by the npm package mdb-reader, one object a row.
std::vector<nlohmann::json> ReadWithMdbJson(const std::string& file, const std::string& table);
std::vector<nlohmann::json> ReadWithMdbReader(const std::string& file, const std::string& table);
long CountWithMdbCount(const std::string& file, const std::string& table);

// A fresh temporary folder for one test's files.
std::string TemporaryFolder();
std::string FileBytes(const std::string& path);
void CopyFile(const std::string& from, const std::string& to);

}  // namespace talvex::jet::testing
