#pragma once
// Private to the access layer: opening a libpq connection from Oracle-style logon values.
#include <string>

struct pg_conn;

namespace talvex::db::internal {

struct LogonParams {
  std::string user;
  std::string password;
  std::string database;  // a connection string, or a service name

  // Identifies the target and the account, for sharing one monitor connection.
  std::string Key() const { return user + '\0' + password + '\0' + database; }
};

// A connected PGconn, or OracleError (ORA-01017 for an empty user name or a refused login).
pg_conn* Connect(const LogonParams& logon, const char* application_name);

// The process's log-on key statement (Session::SetLogOnKeyStatement); empty for none.
std::string& LogOnKeyStatement();

// Runs the log-on key statement on a connection just made and answers its value; "" when the
// process has none. OracleError when it fails.
std::string TakeLogOnKey(pg_conn* conn);

}  // namespace talvex::db::internal
