#pragma once
// The two exception types of the access layer.
//   OracleError: the database refused or failed a statement, a log-on or a connection. Carries
//     an Oracle error number and a text of the form "ORA-NNNNN: ...". Errors raised by the
//     schema whose text already starts with "ORA-" keep their text and number; other database
//     errors are mapped by SQLSTATE (see README.md); unmapped ones keep the database's text and
//     have number 0.
//   DbError: a mistake of the caller caught by the layer itself (bad variable name or type,
//     malformed SQL text, a statement on a session that is not logged on).
#include <stdexcept>
#include <string>

namespace talvex::db {

class OracleError : public std::runtime_error {
 public:
  OracleError(int code, const std::string& text, std::string sqlstate = "")
      : std::runtime_error(text), code_(code), sqlstate_(std::move(sqlstate)) {}
  // Oracle error number (1 for ORA-00001), 0 when the database error has no Oracle number.
  int ErrorCode() const { return code_; }
  // The database's SQLSTATE, empty for errors that did not come from a server reply.
  const std::string& SqlState() const { return sqlstate_; }

 private:
  int code_;
  std::string sqlstate_;
};

class DbError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace talvex::db
