#include "server/immediate_reports/access_fill.h"

#include <charconv>
#include <type_traits>

#include "platform/db/query.h"
#include "platform/db/result_bounds.h"
#include "platform/jet/jet_error.h"
#include "server/core/settings/pack_stream.h"
#include "server/core/settings/settings.h"
#include "server/core/tables/any_array.h"
#include "server/core/tables/input_bounds.h"

namespace talvex::immediate_reports {
namespace {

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

// What a value adds to a file at least: its bytes, a number's eight, nothing for NULL.
std::size_t ValueBytes(const jet::Value& value) {
  return std::visit(
      [](const auto& v) -> std::size_t {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) return 0;
        if constexpr (std::is_same_v<T, std::string>) return v.size();
        if constexpr (std::is_same_v<T, jet::Bytes>) return v.data.size();
        return 8;
      },
      value);
}

// What a fill adds to a file besides its rows: pages of maps and indexes.
constexpr std::int64_t kFillSlackBytes = std::int64_t{64} * 4096;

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

jet::JetFile OpenTemplate(const Variant& packed, int64_t number, call::Charge& held) {
  const auto bound = static_cast<std::size_t>(core::ReadMaxAccessTemplateBytes());
  std::vector<uint8_t> bytes;
  try {
    bytes = core::UnpackBytes(packed, bound, held);
  } catch (const core::UnpackBoundError&) {
    throw jet::JetError("Шаблон отчета " + std::to_string(number) + " больше " +
                        std::to_string(bound) + " байт в распакованном виде (MaxAccessTemplateBytes)");
  }
  return jet::JetFile::FromBytes(std::move(bytes), kMaxAccessFileBytes);
}

void FillTableFromQuery(jet::JetFile& file, const std::string& table, db::Query& query,
                        call::Charge& held) {
  std::vector<std::string> columns;
  for (int i = 0; i < query.FieldCount(); ++i) columns.push_back(query.FieldName(i));
  std::vector<std::vector<jet::Value>> rows;
  std::uint64_t bytes = 0;
  // The rows as they are copied (their values, slots and blocks), then the fill's work beside
  // them: the rows packed again and their index keys (about twice their bytes), and a second
  // image of the file with room for what they add (the file again and about their bytes).
  call::Charge working;
  const auto row_slots = static_cast<std::int64_t>(sizeof(std::vector<jet::Value>) +
                                                   columns.size() * sizeof(jet::Value)) +
                         core::kHeapHeaderBytes;
  for (; !query.Eof(); query.Next()) {
    std::int64_t row_bytes = row_slots;
    for (int i = 0; i < query.FieldCount(); ++i) row_bytes += core::HeldTextBytes(query.FieldBytes(i));
    db::Take(working, row_bytes);
    std::vector<jet::Value> row;
    row.reserve(columns.size());
    for (int i = 0; i < query.FieldCount(); ++i) {
      row.push_back(JetValue(query.Field(i)));
      bytes += ValueBytes(row.back());
    }
    if (bytes > kMaxAccessFileBytes) {
      throw jet::JetError("table " + table + ": the file would grow past " +
                          std::to_string(kMaxAccessFileBytes) + " bytes");
    }
    rows.push_back(std::move(row));
  }
  db::Take(working, 3 * working.bytes() + static_cast<std::int64_t>(file.Image().Bytes().size()) +
                        kFillSlackBytes);
  file.FillTable(table, columns, rows);
  { const auto gone = std::move(rows); }
  // The file as it is now, what it grew by taken from the work's charge.
  held.TakeOver(working);
  db::ThrowIfRefused(held.Set(static_cast<std::int64_t>(file.Image().Bytes().capacity())));
}

}  // namespace talvex::immediate_reports
