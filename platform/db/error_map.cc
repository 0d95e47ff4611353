#include "platform/db/error_map.h"

#include <libpq-fe.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace talvex::db::internal {
namespace {

struct Mapping {
  const char* sqlstate;
  int code;
  const char* text = nullptr;  // Oracle's own text where callers look for it; else the database's
};

// SQLSTATE -> Oracle error number; keep README.md's table in step.
constexpr Mapping kMappings[] = {
    {"23505", 1},      // unique_violation: unique constraint violated
    {"23502", 1400},   // not_null_violation: cannot insert NULL
    {"23514", 2290},   // check_violation: check constraint violated
    {"P0002", 1403, "no data found"},
    {"P0003", 1422, "exact fetch returns more than requested number of rows"},
    {"55P03", 54},     // lock_not_available: resource busy and acquire with NOWAIT
    {"40P01", 60},     // deadlock_detected
    {"42P01", 942},    // undefined_table: table or view does not exist
    {"42703", 904},    // undefined_column: invalid identifier
    {"42883", 904},    // undefined_function: invalid identifier
    {"42601", 900},    // syntax_error: invalid SQL statement
    {"42501", 1031},   // insufficient_privilege
    {"42P07", 955},    // duplicate_table: name is already used by an existing object
    {"57014", 1013},   // query_canceled: user requested cancel of current operation
    {"57P01", 28},     // admin_shutdown: your session has been killed
    {"22012", 1476},   // division_by_zero: divisor is equal to zero
    {"22001", 12899},  // string_data_right_truncation: value too large for column
    {"22003", 1438},   // numeric_value_out_of_range: value larger than specified precision
    {"22P02", 1722},   // invalid_text_representation: invalid number
    {"22007", 1841},   // invalid_datetime_format
    {"22008", 1841},   // datetime_field_overflow
    {"40001", 8177},   // serialization_failure: can't serialize access for this transaction
    {"3B001", 1086},   // invalid_savepoint_specification: savepoint never established
    {"25006", 1456},   // read_only_sql_transaction: may not write inside a READ ONLY transaction
};

const Mapping* Mapped(std::string_view sqlstate) {
  for (const Mapping& m : kMappings) {
    if (sqlstate == m.sqlstate) return &m;
  }
  return nullptr;
}

std::string Prefix(int code) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "ORA-%05d: ", code);
  return buffer;
}

std::string FirstLine(const char* text) {
  std::string s = text != nullptr ? text : "";
  const size_t eol = s.find('\n');
  return eol == std::string::npos ? s : s.substr(0, eol);
}

// A frame of an anonymous block (its function, or a DO block) reads as Oracle's "at line N":
// the function's name is the layer's business, and its line numbers are the block's own.
std::string Frame(std::string_view line) {
  constexpr std::string_view kFunctionFrame = "PL/pgSQL function pg_temp";
  constexpr std::string_view kInlineFrame = "PL/pgSQL function inline_code_block line ";
  const bool block = (line.substr(0, kFunctionFrame.size()) == kFunctionFrame &&
                      line.find(".talvex_block_") != std::string_view::npos) ||
                     line.substr(0, kInlineFrame.size()) == kInlineFrame;
  const size_t at = line.find(" line ");
  if (!block || at == std::string_view::npos) return std::string(line);
  const std::string_view rest = line.substr(at + 1);
  return std::string(rest.substr(0, rest.find(" at ")));
}

// The database's call stack as Oracle writes it: one "ORA-06512: at ..." line per frame, so
// that callers can cut a user message at its first line break or at "ORA-06512". The frame of
// raise_application_error itself is not the caller's business and is left out.
std::string CallStack(const char* context) {
  std::string stack;
  std::string_view rest = context != nullptr ? context : "";
  while (!rest.empty()) {
    const size_t eol = rest.find('\n');
    const std::string_view line = rest.substr(0, eol);
    rest = eol == std::string_view::npos ? std::string_view() : rest.substr(eol + 1);
    if (line.empty() || line.find("raise_application_error(") != std::string_view::npos) continue;
    stack += "\nORA-06512: at ";
    stack += Frame(line);
  }
  return stack;
}

}  // namespace

OracleError StatementError(const pg_result* result, const pg_conn* conn) {
  const char* sqlstate = result != nullptr ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
  if (sqlstate == nullptr) {
    // No reply from the server: the connection broke under the statement.
    const char* detail = result != nullptr ? PQresultErrorMessage(result) : "";
    if (detail == nullptr || *detail == '\0') detail = PQerrorMessage(conn);
    return OracleError(3113, Prefix(3113) + "end-of-file on communication channel: " + FirstLine(detail));
  }
  const char* primary = PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY);
  const std::string message = primary != nullptr ? primary : "";
  const std::string stack = CallStack(PQresultErrorField(result, PG_DIAG_CONTEXT));

  if (message.rfind("ORA-", 0) == 0) {
    return OracleError(std::atoi(message.c_str() + 4), message + stack, sqlstate);
  }
  const Mapping* mapping = Mapped(sqlstate);
  int code = mapping != nullptr ? mapping->code : 0;
  // Foreign keys: the parent is missing (2291) or a child still refers to the row (2292).
  if (std::strcmp(sqlstate, "23503") == 0) code = message.rfind("update or delete", 0) == 0 ? 2292 : 2291;
  if (code == 0) return OracleError(0, message + stack, sqlstate);
  const std::string text = mapping != nullptr && mapping->text != nullptr ? mapping->text : message;
  return OracleError(code, Prefix(code) + text + stack, sqlstate);
}

OracleError LogonError(const pg_conn* conn) {
  const std::string message = FirstLine(PQerrorMessage(conn));
  int code = 12541;  // TNS:no listener
  if (message.find("password") != std::string::npos || message.find("role \"") != std::string::npos ||
      message.find("authentication") != std::string::npos) {
    code = 1017;  // invalid username/password; logon denied
  } else if (message.find("database \"") != std::string::npos || message.find("service") != std::string::npos) {
    code = 12514;  // listener does not currently know of service requested
  } else if (message.find("timeout expired") != std::string::npos) {
    code = 12170;  // TNS:Connect timeout occurred
  }
  return OracleError(code, Prefix(code) + message);
}

OracleError NotConnectedError() { return OracleError(3114, Prefix(3114) + "not connected to ORACLE"); }

}  // namespace talvex::db::internal
