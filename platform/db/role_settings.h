#pragma once
// Private to the access layer: the settings a role stores for itself (ALTER ROLE CURRENT_USER
// [IN DATABASE d] SET), which PostgreSQL lets every role do and applies to each later backend
// of the role, for every user of the server: a client's SQL could so end other users' sessions
// at their first error (exit_on_error) or change how their statements behave. No log-on hands
// the process a connection whose role stores one: the log-on reads them in its own round trip
// (kRoleSettingsQuery), clears them (ClearRoleSettings) and connects anew.
#include <functional>
#include <string>

#include "platform/db/connect.h"
#include "platform/db/errors.h"

struct pg_conn;

namespace talvex::db::internal {

// A query of one row for a log-on's round trip, two columns: the statements that clear what the
// connected role stores (SET ROLE NONE, then ALTER ROLE SESSION_USER [IN DATABASE d] RESET ALL,
// joined by "; "),
// and what it stores ("database: name=value, ..."; "*" for every database); both NULL when it
// stores nothing the role itself may set (a superuser's setting, which the role could not
// have made nor can clear, does not count) and the backend applied nothing so stored when it
// started (pg_settings, CURRENT_USER): a setting stored and reset by another session between
// the backend's start and this query is seen too, shown as the catalog showed it.
extern const char kRoleSettingsQuery[];

// For tests: `hook` runs on a log-on's thread once its backend has started (and applied what
// the role stored then) and before the round trip that reads kRoleSettingsQuery, at every
// connection a log-on makes; none when empty (the default). It must not throw. Process-wide.
void SetBeforeRoleSettingsCheck(std::function<void()> hook);
// Runs the hook, if any (the log-ons call it).
void BeforeRoleSettingsCheck();

// How many connections a log-on opens before it gives up on a role that stores settings
// again as fast as they are cleared.
inline constexpr int kRoleSettingsAttempts = 3;

// Clears what `resets` names on `conn` (kRoleSettingsQuery's first column) and tells the
// process's report (Session::SetRoleSettingsReport) what was stored (its second column). The
// backend of `conn` started with those settings: the caller closes it and connects anew.
// OracleError when they cannot be cleared.
void ClearRoleSettings(pg_conn* conn, const std::string& role, const std::string& resets,
                       const std::string& found);

// The error of a log-on that met stored settings kRoleSettingsAttempts times.
OracleError RoleSettingsKeptError(const std::string& role);

// A connection (Connect) whose role stores no settings, checked in a round trip of its own:
// for connections that make no other round trip at log-on (the label monitor's).
pg_conn* ConnectWithoutRoleSettings(const LogonParams& logon, const char* application_name);

}  // namespace talvex::db::internal
