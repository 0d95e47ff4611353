#include "platform/db/role_settings.h"

#include <libpq-fe.h>

#include <functional>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/db/error_map.h"
#include "platform/db/session.h"

namespace talvex::db {
namespace {

std::mutex report_mutex;
Session::RoleSettingsReport& Report() {
  static Session::RoleSettingsReport report;
  return report;
}

}  // namespace

void Session::SetRoleSettingsReport(RoleSettingsReport report) {
  std::lock_guard lock(report_mutex);
  Report() = std::move(report);
}

}  // namespace talvex::db

namespace talvex::db::internal {

// Only what reaches this database's backends counts: another database's entries are for the
// log-ons there to clear (the cluster's role may serve several databases at once).
// Every name qualified: the session's search path puts public first. The log-on's own role is
// SESSION_USER: a stored `role` setting makes CURRENT_USER another one, which SET ROLE NONE
// undoes before the role changes its own settings. An entry counts unless its parameter is one
// that only a superuser sets (pg_settings knows it with another context than 'user'), such as
// the temp_file_limit scripts/db stores for the server's role: RESET ALL by the role itself keeps
// those, and the report names only the role's own; names pg_settings does not show (`role`, an
// extension's) count.
// Beside the catalog, what this backend applied from it when it started (pg_settings' source
// 'user' or 'database user', and a CURRENT_USER that is not SESSION_USER, which a stored `role`
// makes): another session may have reset the catalog's entry since, while this backend runs
// with it. Those count as the catalog's would, and show as it would show them.
const char kRoleSettingsQuery[] =
    "SELECT CASE WHEN stored.found IS NOT NULL OR applied.found IS NOT NULL"
    " THEN 'SET ROLE NONE; ' OPERATOR(pg_catalog.||) pg_catalog.concat_ws('; ', stored.resets, applied.resets) END,"
    " coalesce(stored.found, applied.found)"
    " FROM (SELECT pg_catalog.string_agg(CASE WHEN s.setdatabase = 0"
    " THEN 'ALTER ROLE SESSION_USER RESET ALL'"
    " ELSE pg_catalog.format('ALTER ROLE SESSION_USER IN DATABASE %I RESET ALL', d.datname) END, '; ') AS resets,"
    " pg_catalog.string_agg(pg_catalog.concat_ws(': ', coalesce(d.datname, '*'), own.items), '; ') AS found"
    " FROM pg_catalog.pg_db_role_setting s LEFT JOIN pg_catalog.pg_database d ON d.oid = s.setdatabase,"
    " LATERAL (SELECT pg_catalog.string_agg(c.item, ', ') AS items FROM pg_catalog.unnest(s.setconfig) c(item)"
    " WHERE NOT EXISTS (SELECT 1 FROM pg_catalog.pg_settings p"
    " WHERE p.name = pg_catalog.lower(pg_catalog.split_part(c.item, '=', 1)) AND p.context <> 'user')) own"
    " WHERE s.setrole = (SELECT r.oid FROM pg_catalog.pg_roles r WHERE r.rolname = SESSION_USER)"
    " AND s.setdatabase IN (0, (SELECT o.oid FROM pg_catalog.pg_database o"
    " WHERE o.datname = pg_catalog.current_database()))"
    " AND own.items IS NOT NULL) stored,"
    " (SELECT pg_catalog.string_agg(DISTINCT a.resets, '; ') AS resets,"
    " pg_catalog.string_agg(a.found, '; ' ORDER BY a.found) AS found"
    " FROM (SELECT CASE WHEN p.source = 'user' THEN 'ALTER ROLE SESSION_USER RESET ALL'"
    " ELSE pg_catalog.format('ALTER ROLE SESSION_USER IN DATABASE %I RESET ALL', pg_catalog.current_database())"
    " END AS resets,"
    " pg_catalog.concat_ws(': ', CASE WHEN p.source = 'user' THEN '*' ELSE pg_catalog.current_database() END,"
    " p.name OPERATOR(pg_catalog.||) '=' OPERATOR(pg_catalog.||) pg_catalog.current_setting(p.name)) AS found"
    " FROM pg_catalog.pg_settings p WHERE p.source IN ('user', 'database user') AND p.context = 'user'"
    " UNION ALL SELECT 'ALTER ROLE SESSION_USER RESET ALL', '*: role=' OPERATOR(pg_catalog.||) CURRENT_USER"
    " WHERE CURRENT_USER OPERATOR(pg_catalog.<>) SESSION_USER) a) applied";

namespace {

std::mutex hook_mutex;
std::function<void()>& Hook() {
  static std::function<void()> hook;
  return hook;
}

}  // namespace

void SetBeforeRoleSettingsCheck(std::function<void()> hook) {
  std::lock_guard lock(hook_mutex);
  Hook() = std::move(hook);
}

void BeforeRoleSettingsCheck() {
  std::function<void()> hook;
  {
    std::lock_guard lock(hook_mutex);
    hook = Hook();
  }
  if (hook) hook();
}

void ClearRoleSettings(pg_conn* conn, const std::string& role, const std::string& resets,
                       const std::string& found) {
  PGresult* result = PQexec(conn, resets.c_str());
  const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
  if (!ok) {
    OracleError error = StatementError(result, conn);
    PQclear(result);
    throw error;
  }
  PQclear(result);
  Session::RoleSettingsReport report;
  {
    std::lock_guard lock(report_mutex);
    report = Report();
  }
  if (report) report(role, found);
}

OracleError RoleSettingsKeptError(const std::string& role) {
  return OracleError(1017, "ORA-01017: the role " + role +
                               " stores settings of its own again as soon as they are cleared; logon denied");
}

pg_conn* ConnectWithoutRoleSettings(const LogonParams& logon, const char* application_name) {
  const std::string check = kRoleSettingsQuery;
  for (int attempt = 0; attempt < kRoleSettingsAttempts; ++attempt) {
    std::unique_ptr<PGconn, decltype(&PQfinish)> conn(Connect(logon, application_name), &PQfinish);
    BeforeRoleSettingsCheck();
    PGresult* result = PQexecParams(conn.get(), check.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0);
    if (PQresultStatus(result) != PGRES_TUPLES_OK || PQntuples(result) != 1) {
      OracleError error = StatementError(result, conn.get());
      PQclear(result);
      throw error;
    }
    const bool clean = PQgetisnull(result, 0, 0);
    const std::string resets = clean ? "" : PQgetvalue(result, 0, 0);
    const std::string found = clean ? "" : PQgetvalue(result, 0, 1);
    PQclear(result);
    if (clean) return conn.release();
    ClearRoleSettings(conn.get(), logon.user, resets, found);
  }
  throw RoleSettingsKeptError(logon.user);
}

}  // namespace talvex::db::internal
