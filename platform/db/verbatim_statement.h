#pragma once
// One statement exactly as its author wrote it, for the texts PostgreSQL alone must read: no
// translation, no substitution, no bind, and never a text of several statements.
#include <string>

#include "platform/db/session.h"

namespace talvex::db {

// Runs `sql` on the session through the extended protocol, which refuses a text of several
// commands (the simple protocol would run them all), inside the session's transaction (BEGIN
// first when none is open) and outside the layer's statement savepoint. Answers the command
// tag ("CREATE FUNCTION"). A failure throws OracleError and leaves the transaction failed:
// the caller rolls it back. DbError while a paged query's cursor is open on the session.
std::string RunVerbatim(Session& session, const std::string& sql);

}  // namespace talvex::db
