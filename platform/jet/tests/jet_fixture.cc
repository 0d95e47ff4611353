#include "platform/jet/tests/jet_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace talvex::jet::testing {

std::string FixturePath(const std::string& name) { return std::string(TALVEX_ACCESS_FIXTURES) + "/" + name; }

RowFile ReadRowFile(const std::string& name) {
  RowFile file;
  std::ifstream in(FixturePath(name));
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    nlohmann::json object = nlohmann::json::parse(line);
    if (file.columns.empty()) {
      for (const auto& [key, value] : object.items()) file.columns.push_back(key);
    }
    std::vector<Value> row;
    for (const std::string& column : file.columns) {
      const nlohmann::json& value = object.at(column);
      if (value.is_null()) row.emplace_back();
      else if (value.is_boolean()) row.emplace_back(value.get<bool>());
      else if (value.is_number_integer()) row.emplace_back(value.get<std::int64_t>());
      else if (value.is_number()) row.emplace_back(value.get<double>());
      else row.emplace_back(value.get<std::string>());
    }
    file.rows.push_back(std::move(row));
    file.objects.push_back(std::move(object));
  }
  return file;
}

std::string Run(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(("LC_ALL=C.UTF-8 " + command).c_str(), "r");
  if (!pipe) {
    ADD_FAILURE() << "cannot run " << command;
    return out;
  }
  char buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  const int status = ::pclose(pipe);
  EXPECT_EQ(status, 0) << command;
  return out;
}

namespace {

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

std::vector<nlohmann::json> Lines(const std::string& text) {
  std::vector<nlohmann::json> rows;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty()) rows.push_back(nlohmann::json::parse(line));
  }
  return rows;
}

}  // namespace

std::vector<nlohmann::json> ReadWithMdbJson(const std::string& file, const std::string& table) {
  return Lines(Run("mdb-json -T '%Y-%m-%dT%H:%M:%S' " + Quoted(file) + " " + Quoted(table)));
}

std::vector<nlohmann::json> ReadWithMdbReader(const std::string& file, const std::string& table) {
  return Lines(Run("TZ=UTC node " + Quoted(std::string(TALVEX_JET_TESTS) + "/read_with_mdb_reader.mjs") + " " +
                   Quoted(TALVEX_NODE_MODULES) + " " + Quoted(file) + " " + Quoted(table)));
}

long CountWithMdbCount(const std::string& file, const std::string& table) {
  return std::stol(Run("mdb-count " + Quoted(file) + " " + Quoted(table)));
}

std::string TemporaryFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "jet_test_XXXXXX").string();
  if (!::mkdtemp(pattern.data())) ADD_FAILURE() << "mkdtemp";
  return pattern;
}

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void CopyFile(const std::string& from, const std::string& to) {
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
  std::filesystem::permissions(to, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

}  // namespace talvex::jet::testing
