#pragma once
// Filling an Access template's tables from report queries, in the server's process, with the
// Jet filler of platform/jet: the report queries of a client's list, a query's rows into a table
// by field name, and the working file of one call.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/jet/jet_file.h"
#include "platform/variant/variant.h"

namespace talvex::db {
class Query;
}

namespace talvex::immediate_reports {

// One report query of an Access report's list.
struct AccessQuery {
  int64_t number = 0;  // column 0 when a number, else its position among the queries from 1
  std::string table_name;
  std::string query;
  std::optional<int64_t> xml_flag;
};

// The rows of `listin` (packed, compressed) with a query that is not blank: column 0 number,
// 1 table name, 3 query, 4 xml flag.
std::vector<AccessQuery> AccessQueries(const Variant& listin);

// Empties `table` of `file` and appends the rows of the executed `query`, each result column into
// the field of its name. Throws jet::JetError when the filler refuses (nothing changed then).
void FillTableFromQuery(jet::JetFile& file, const std::string& table, db::Query& query);

// Writes the packed template `packed` unpacked to `path`, replacing what was there. Throws
// std::runtime_error "Ошибка записи файла <name>" when the file is not written whole.
void WriteUnpackedFile(const Variant& packed, const std::filesystem::path& path);

// A working file for one call: a name unique to it in the server's private folder for Access
// files, removed when the object goes.
class WorkingFile {
 public:
  WorkingFile();
  ~WorkingFile();
  WorkingFile(const WorkingFile&) = delete;
  WorkingFile& operator=(const WorkingFile&) = delete;
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace talvex::immediate_reports
