#include "platform/db/connect.h"

#include <libpq-fe.h>

#include "platform/db/error_map.h"

namespace talvex::db::internal {

pg_conn* Connect(const LogonParams& logon, const char* application_name) {
  // No fallback to the operating system's user name or peer authentication.
  if (logon.user.empty()) throw OracleError(1017, "ORA-01017: invalid username/password; logon denied");
  const bool conninfo = logon.database.find('=') != std::string::npos ||
                        logon.database.find("://") != std::string::npos;
  const std::string dbname = conninfo ? logon.database : "service=" + logon.database;
  // The user and password come after dbname, so they win over values inside the string.
  const char* keys[] = {"dbname", "user", "password", "fallback_application_name", "client_encoding", nullptr};
  const char* values[] = {dbname.c_str(), logon.user.c_str(), logon.password.c_str(), application_name, "UTF8",
                          nullptr};
  PGconn* conn = PQconnectdbParams(keys, values, 1);
  if (conn == nullptr) throw OracleError(12541, "ORA-12541: out of memory while connecting");
  if (PQstatus(conn) != CONNECTION_OK) {
    OracleError error = LogonError(conn);
    PQfinish(conn);
    throw error;
  }
  return conn;
}

}  // namespace talvex::db::internal
