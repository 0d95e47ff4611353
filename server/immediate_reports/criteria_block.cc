#include "server/immediate_reports/criteria_block.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string>

#include "platform/db/errors.h"
#include "platform/db/query.h"
#include "platform/db/statement_set.h"
#include "server/immediate_reports/report_statements.h"

namespace talvex::immediate_reports {
namespace {

core::TAnyArray ReadTable(const Variant& crit) {
  if (crit.IsEmpty() || crit.IsNull()) return core::TAnyArray(core::NullAware::kOff);
  core::TAnyArray table(core::NullAware::kOff);
  try {
    table = core::TAnyArray::CreateFromVariant(crit, true, core::NullAware::kOff, kMaxCriteriaBytes);
  } catch (const core::EAnyArrayImageTooLarge&) {
    throw std::runtime_error("Критерии занимают более " + std::to_string(kMaxCriteriaBytes) + " байт");
  }
  if (table.Count() > kMaxCriteria) {
    throw std::runtime_error("Критериев " + std::to_string(table.Count()) +
                             ", допустимо не более " + std::to_string(kMaxCriteria));
  }
  return table;
}

// A number cell of a criterion: NULL for the empty text, ORA-01722 for a text that is no number
// (what the database says of such a text where a number goes).
db::Value NumberCell(const Variant& cell) {
  if (cell.IsEmpty() || cell.IsNull()) return db::Value();
  if (cell.IsNumeric()) return db::Value(cell.ToDouble());
  std::string text = VarToStr(cell);
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return db::Value();
  text = text.substr(first, text.find_last_not_of(" \t") - first + 1);
  double value = 0;
  const char* begin = text.data();
  const char* end = text.data() + text.size();
  if (*begin == '+') ++begin;
  const auto [ptr, ec] = std::from_chars(begin, end, value);
  if (ec != std::errc() || ptr != end) throw db::OracleError(1722, "ORA-01722: invalid number");
  return db::Value(value);
}

bool IdentifierStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IdentifierPart(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '#';
}

}  // namespace

CriteriaTable::CriteriaTable(const Variant& crit) : table_(ReadTable(crit)) {}

int32_t CriteriaTable::ReportNumber() const { return table_.GetValue(0, 0).ToInt32(); }

int32_t CriteriaTable::ReportNumberOr(int32_t fallback) const {
  return Count() > 0 ? ReportNumber() : fallback;
}

db::ObjectValue CriteriaTable::Criteries(db::Session& session) const {
  db::ObjectValue list(session, "T_DOCF_CRITERIES");
  for (int32_t r = 0; r < table_.Count(); ++r) {
    const auto text = [&](int32_t c) { return VarToStr(table_.GetValue(r, c)); };
    db::ObjectValue& criterion = list.AppendObject();
    criterion.SetAttr("CR_NAME", text(1));
    criterion.SetAttr("cr_number#0", NumberCell(table_.GetValue(r, 2)));
    criterion.SetAttr("cr_number#1", NumberCell(table_.GetValue(r, 3)));
    criterion.SetAttr("cr_value#0", text(4));
    criterion.SetAttr("cr_value#1", text(5));
    criterion.SetAttr("cr_value#2", text(6));
  }
  return list;
}

std::string CriteriaTable::JobText(int32_t user_id) const {
  const auto quoted = [](const std::string& text) {
    std::string out = "'";
    for (char c : text) {
      out += c;
      if (c == '\'') out += '\'';
    }
    return out + "'";
  };
  const auto number = [](const Variant& cell) -> std::string {
    const db::Value value = NumberCell(cell);
    if (value.IsNull()) return "NULL";
    const double d = value.AsFloat();
    if (!std::isfinite(d)) throw db::OracleError(1722, "ORA-01722: invalid number");
    char buffer[32];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, d);
    return std::string(buffer, end);
  };
  std::string text =
      "begin TYPES_CRITERIES.CLEAR; documents.REGISTER_USER(" + std::to_string(user_id) + ",2);";
  for (int32_t r = 0; r < table_.Count(); ++r) {
    const auto cell = [&](int32_t c) { return quoted(VarToStr(table_.GetValue(r, c))); };
    text += " TYPES_CRITERIES.CRITS$(" + cell(1) + ") := t_docf_criteria(" + cell(1) + "," +
            number(table_.GetValue(r, 2)) + "," + number(table_.GetValue(r, 3)) + "," + cell(4) +
            "," + cell(5) + "," + cell(6) + ");";
  }
  return text + "end;";
}

void BindCriteries(db::Query& query, db::ObjectValue& criteries) {
  query.DeclareVariable(kCriteriesVariable, db::otObject);
  query.BindObject(kCriteriesVariable, &criteries);
}

void RunCriteria(db::Session& session, const CriteriaTable& table) {
  db::ObjectValue criteries = table.Criteries(session);
  db::Query query(&session);
  ReportStatements().Define(query, "Criteria");
  query.BindObject(kCriteriesVariable, &criteries);
  query.Execute();
}

std::string CriterionValue(db::Session& session, const std::string& name) {
  db::Query query(&session);
  ReportStatements().Define(query, "QGetCrit");
  query.SetVariable("PNAME", name);
  query.Execute();
  return query.Eof() ? std::string() : query.Field("CVALUE").AsString();
}

bool IsRoutineName(std::string_view name) {
  int parts = 0;
  std::size_t i = 0;
  while (true) {
    if (i >= name.size() || !IdentifierStart(name[i])) return false;
    while (i < name.size() && IdentifierPart(name[i])) ++i;
    if (++parts > 3) return false;
    if (i == name.size()) return true;
    if (name[i++] != '.') return false;
  }
}

std::string ReportErrorText(const std::string& message) {
  static constexpr std::string_view kCode = "ORA-20010:";
  const std::size_t at = message.find(kCode);
  if (at == std::string::npos) return message;
  const std::string rest = message.substr(at + kCode.size());
  return rest.substr(0, rest.find('\n'));
}

}  // namespace talvex::immediate_reports
