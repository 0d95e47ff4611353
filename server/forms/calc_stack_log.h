#pragma once
// The log of a calculation call stack (DOCF_CALC_CALL_STACK_COVER.LOG) turned into what the
// client gets: a table with one row per call, the number of failed calls, the last call's
// return code, and the text the protocol shows. Kept apart from the database so that every
// rule can be seen on hand-made entries. The kernel adds its audit rows from the same entries.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "server/core/tables/any_array.h"

namespace talvex::db {
class ObjectValue;
}

namespace talvex::forms {

// One entry of the log (T_RESULT_FUNCTION); an empty optional is a NULL attribute.
struct CalcLogEntry {
  struct Refresh {
    std::optional<int32_t> document_id, docprop_id;
  };
  std::optional<std::string> function_descr, ora_err_mess, user_mess;
  std::optional<int32_t> return_code;
  // Absent: the list itself is NULL; a NULL item is an empty optional.
  std::optional<std::vector<std::optional<Refresh>>> refresh_doc_list;
  std::optional<std::vector<std::optional<int32_t>>> err_prop_list;
};

struct CalcLogOutputs {
  // FUNCTION_DESCR, ORA_ERR_MESS, USER_MESS, RETURN_CODE, the refresh list (document_id,
  // docprop_id; a table without columns when the entry has none) and the properties in error
  // (nested, one column).
  core::TAnyArray table;
  int32_t count = 0;        // entries whose code is 4, below 0 or missing
  int32_t return_code = 0;  // the last entry's code; 0 for an empty log
  std::string text{};       // one line per entry, joined by CR LF
};

// The entries of a T_RESULT_FUNCTION_LIST, in order; a NULL element is an empty optional.
std::vector<std::optional<CalcLogEntry>> ReadCalcLog(const db::ObjectValue& log);

// A text of an entry as the log shows it: "null" when missing, "[empty]" when empty.
std::string ShownLogText(const std::optional<std::string>& text);
// An entry's return code as the log shows it: "null" when missing.
std::string ShownReturnCode(const CalcLogEntry& entry);

// Turns the entries (NULL ones are skipped, keeping their index) into the outputs.
CalcLogOutputs ConvertCalcLog(const std::vector<std::optional<CalcLogEntry>>& entries);

}  // namespace talvex::forms
