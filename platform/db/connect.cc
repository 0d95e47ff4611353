#include "platform/db/connect.h"

#include <libpq-fe.h>

#include <atomic>
#include <string>

#include "platform/db/error_map.h"
#include "platform/db/session.h"
#include "platform/db/session_settings.h"

namespace talvex::db {
namespace {

std::atomic<int> connect_timeout_seconds{kDefaultConnectTimeoutSeconds};

}  // namespace

void SetConnectTimeoutSeconds(int seconds) { connect_timeout_seconds = seconds; }
int ConnectTimeoutSeconds() { return connect_timeout_seconds; }

}  // namespace talvex::db

namespace talvex::db::internal {

pg_conn* Connect(const LogonParams& logon, const char* application_name) {
  // No fallback to the operating system's user name or peer authentication.
  if (logon.user.empty()) throw OracleError(1017, "ORA-01017: invalid username/password; logon denied");
  const bool conninfo = logon.database.find('=') != std::string::npos ||
                        logon.database.find("://") != std::string::npos;
  const std::string dbname = conninfo ? logon.database : "service=" + logon.database;
  // The timeout comes before dbname, so that one named inside the string wins over it; the
  // user, password and session settings come after, so they win over values inside the
  // string. Without a timeout a server that accepts and never answers would hold the log-on
  // for ever. An empty password lets libpq read its password file (PGPASSFILE).
  const int timeout = ConnectTimeoutSeconds();
  const std::string timeout_text = std::to_string(timeout > 0 ? timeout : 0);
  const char* keys[] = {"connect_timeout", "dbname", "user", "password", "options",
                        "fallback_application_name", "client_encoding", nullptr};
  const char* values[] = {timeout_text.c_str(), dbname.c_str(),  logon.user.c_str(),
                          logon.password.c_str(), SessionOptions().c_str(), application_name,
                          "UTF8", nullptr};
  PGconn* conn = PQconnectdbParams(keys, values, 1);
  if (conn == nullptr) throw OracleError(12541, "ORA-12541: out of memory while connecting");
  if (PQstatus(conn) != CONNECTION_OK) {
    OracleError error = LogonError(conn);
    PQfinish(conn);
    throw error;
  }
  return conn;
}

std::string& LogOnKeyStatement() {
  static std::string statement;
  return statement;
}

std::string TakeLogOnKey(pg_conn* conn) {
  const std::string& statement = LogOnKeyStatement();
  if (statement.empty()) return "";
  PGresult* result = PQexec(conn, statement.c_str());
  if (PQresultStatus(result) != PGRES_TUPLES_OK || PQntuples(result) != 1) {
    OracleError error = StatementError(result, conn);
    PQclear(result);
    throw error;
  }
  std::string key = PQgetvalue(result, 0, 0);
  PQclear(result);
  return key;
}

}  // namespace talvex::db::internal
