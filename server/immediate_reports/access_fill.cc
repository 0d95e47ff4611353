#include "server/immediate_reports/access_fill.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "platform/db/query.h"
#include "server/core/settings/pack_stream.h"
#include "server/core/tables/any_array.h"

namespace talvex::immediate_reports {
namespace {

namespace fs = std::filesystem;

std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// A cell as a whole number, when it holds one.
std::optional<int64_t> WholeNumber(const Variant& cell) {
  if (cell.IsEmpty() || cell.IsNull()) return std::nullopt;
  if (cell.IsNumeric()) return static_cast<int64_t>(cell.ToDouble());
  const std::string text = Trimmed(VarToStr(cell));
  int64_t value = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

jet::Value JetValue(const db::Value& value) {
  switch (value.kind()) {
    case db::Value::Kind::kNull: return {};
    case db::Value::Kind::kInteger: return value.AsInteger();
    case db::Value::Kind::kFloat: return value.AsFloat();
    case db::Value::Kind::kString: return value.AsString();
    case db::Value::Kind::kDate: return jet::Date{value.AsDate().serial};
    case db::Value::Kind::kBoolean: return value.AsBoolean();
    case db::Value::Kind::kBytes: {
      const db::Bytes bytes = value.AsBytes();
      return jet::Bytes{std::string(bytes.begin(), bytes.end())};
    }
  }
  return {};
}

// The server's own folder for Access working files: made for its user alone.
fs::path WorkingFolder() {
  const fs::path folder = fs::temp_directory_path() / ("talvex-access-" + std::to_string(::geteuid()));
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    throw std::system_error(errno, std::generic_category(), "Access working folder");
  }
  struct stat info;
  if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
    throw std::runtime_error("Access working folder " + folder.string() + " is not the server's own");
  }
  return folder;
}

}  // namespace

std::vector<AccessQuery> AccessQueries(const Variant& listin) {
  std::vector<AccessQuery> queries;
  if (listin.IsEmpty() || listin.IsNull()) return queries;
  const core::TAnyArray rows = core::TAnyArray::CreateFromVariant(listin, true, core::NullAware::kOff);
  for (int32_t r = 0; r < rows.Count(); ++r) {
    AccessQuery query;
    query.query = VarToStr(rows.GetValue(r, 3));
    if (Trimmed(query.query).empty()) continue;
    query.number = WholeNumber(rows.GetValue(r, 0)).value_or(static_cast<int64_t>(queries.size()) + 1);
    query.table_name = VarToStr(rows.GetValue(r, 1));
    query.xml_flag = WholeNumber(rows.GetValue(r, 4));
    queries.push_back(std::move(query));
  }
  return queries;
}

void FillTableFromQuery(jet::JetFile& file, const std::string& table, db::Query& query) {
  std::vector<std::string> columns;
  for (int i = 0; i < query.FieldCount(); ++i) columns.push_back(query.FieldName(i));
  std::vector<std::vector<jet::Value>> rows;
  for (; !query.Eof(); query.Next()) {
    std::vector<jet::Value> row;
    row.reserve(columns.size());
    for (int i = 0; i < query.FieldCount(); ++i) row.push_back(JetValue(query.Field(i)));
    rows.push_back(std::move(row));
  }
  file.FillTable(table, columns, rows);
}

void WriteUnpackedFile(const Variant& packed, const fs::path& path) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  core::UnpackStream(packed, out);
  out.close();
  if (!out) throw std::runtime_error("Ошибка записи файла " + path.filename().string());
}

WorkingFile::WorkingFile() {
  std::string name = (WorkingFolder() / "report-XXXXXX.mdb").string();
  const int fd = ::mkstemps(name.data(), 4);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "Access working file");
  ::close(fd);
  path_ = name;
}

WorkingFile::~WorkingFile() {
  std::error_code ignored;
  fs::remove(path_, ignored);
}

}  // namespace talvex::immediate_reports
