#pragma once
// The criteria block: a report's criteria handed to the database before the report runs, kept
// in the package state of the report's session (TYPES_CRITERIES) for the report's own SQL and
// routines to read. The rows are bound, never written into the SQL text: CLEAR, then the rows
// as one T_DOCF_CRITERIES instance, in one statement (or inside the report's own block).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/db/object_value.h"
#include "platform/variant/variant.h"
#include "server/core/tables/any_array.h"
#include "server/remote/variant_caps.h"

namespace talvex::db {
class Query;
class Session;
}

namespace talvex::immediate_reports {

// The statement set's name, and the lines that a report's own block starts with.
inline constexpr const char* kClearLine = "TYPES_CRITERIES.CLEAR;";
inline constexpr const char* kPutLine = "TYPES_CRITERIES.PUT_CRITERIES(:CRITERIES);";
// The variable of the rows in those lines.
inline constexpr const char* kCriteriesVariable = "CRITERIES";

// The most criteria a table may hold: as many as the widest list a client may send as an array
// of variants. The table travels packed in one byte array, which no cap of the wire counts, and
// every row costs the database work (100,000 took minutes).
inline constexpr int32_t kMaxCriteria = remote::caps::kMaxRows;
// The most bytes a criteria table may inflate to: as many rows of some four hundred bytes
// (a name, two numbers and three short texts, a list of values among them). Its rows are
// written again as the block's text and as the bound rows, each about the table's size.
inline constexpr std::size_t kMaxCriteriaBytes = std::size_t{4} << 20;

// A criteria table as clients send it (packed, compressed), one row per criterion: column 0
// of row 0 the report number; 1 the name; 2 and 3 numbers; 4, 5 and 6 texts.
class CriteriaTable {
 public:
  // Throws for a value that is no packed table, or one of more than kMaxCriteria rows or
  // kMaxCriteriaBytes (before more of it is inflated). Empty and Null read as a table without
  // rows.
  explicit CriteriaTable(const Variant& crit);

  int32_t Count() const { return table_.Count(); }
  // Column 0 of row 0; throws for a table without rows.
  int32_t ReportNumber() const;
  // ReportNumber, or -1 for a table without rows.
  int32_t ReportNumberOr(int32_t fallback) const;
  // The rows as a T_DOCF_CRITERIES of `session`. Columns 2 and 3 become numbers (empty text:
  // NULL); a cell that is no number fails with ORA-01722 (invalid number).
  db::ObjectValue Criteries(db::Session& session) const;
  // The criteria block that a report job runs for user `user_id` in a session of its own, as
  // one text: "begin TYPES_CRITERIES.CLEAR; documents.REGISTER_USER(<user>,2);", one
  // " TYPES_CRITERIES.CRITS$('<name>') := t_docf_criteria('<name>',<n>,<n>,'<t>','<t>','<t>');"
  // per row, "end;". Quotes inside the texts are doubled; the number cells are written as
  // numbers, empty ones as NULL, and a cell that is no number fails with ORA-01722. The
  // database reads the text against this pattern; it never runs it.
  std::string JobText(int32_t user_id) const;

 private:
  core::TAnyArray table_;
};

// Declares the criteria rows' variable on `query` and binds `criteries` to it (which must
// outlive the query's Execute).
void BindCriteries(db::Query& query, db::ObjectValue& criteries);

// Runs the criteria block on `session`: CLEAR, then the rows (none: CLEAR alone).
void RunCriteria(db::Session& session, const CriteriaTable& table);

// The value text ("cr_value#0") of criterion `name` stored on `session`; empty when none is.
// Throws what the database throws.
std::string CriterionValue(db::Session& session, const std::string& name);

// Whether `name` is a routine name that may go into a block's text: an identifier, maybe
// qualified by one or two others.
bool IsRoutineName(std::string_view name);

// The message a client gets of a report routine's failure: the text after "ORA-20010:" up to
// the first line feed (all of it when there is none), or the whole message without that code.
std::string ReportErrorText(const std::string& message);

}  // namespace talvex::immediate_reports
