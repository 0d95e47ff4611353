#pragma once
// What the server reads of a session's backend and resets in it: its SID and its package
// state. The session manager, the host and the kernel's login warm-up run the same statements,
// so that what a warm session has prepared is what a login runs.
#include <optional>

#include "platform/db/session.h"

namespace talvex::core {

// The SID of the session's backend (v$mystat); nullopt when it reads no row. Throws
// db::OracleError.
std::optional<int> ReadSid(db::Session& session);

// Resets the session's package state (dbms_session.reinitialize): no transaction's, so a
// rollback before or after leaves it reset. Throws db::OracleError.
void ResetPackageState(db::Session& session);

// Prepares these statements on a session made ready for a client (a warm one).
void PrepareSessionStateStatements(db::Session& session);

}  // namespace talvex::core
