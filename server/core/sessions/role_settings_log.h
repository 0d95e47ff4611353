#pragma once
// Settings a client's SQL stored for the server's database role (ALTER ROLE CURRENT_USER SET)
// reach no session: every log-on clears them and connects anew (db::Session::
// SetRoleSettingsReport). The server log says so, one line each time they are found.
namespace talvex::core {

// Makes every later log-on of the process log what it cleared. Call it at start, before the
// first log-on; calling it again changes nothing.
void LogClearedRoleSettings();

}  // namespace talvex::core
