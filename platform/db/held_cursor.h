#pragma once
// Private to the access layer: the server-side cursor a paged query reads from (Query::
// SetPageSize). The query owns it; its session knows it while it is open on the server, so that
// transaction ends and log-off can look after it. While the session knows it (kInTransaction,
// kHeld) its fields are written under the session's lock only (the SessionAccess cursor
// functions, and the session's transaction ends and log-off); the owning query reads `state`
// without the lock to learn whether it does, and resets a cursor the session let go of.
//
// The cursor is DECLARE ... NO SCROLL CURSOR WITH HOLD inside the session's transaction (one is
// opened when none is), so that the first page costs what the query itself costs. A commit
// keeps it (the server stores the rows not yet fetched); a rollback would drop it, so before a
// rollback, or a rollback to a savepoint, the session reads the rest of every cursor declared in
// that transaction into memory, within the bound of one result (result_bounds.h), and the
// query's later pages come from there; a cursor whose rest passes the bound is lost with the
// refusal, which its next fetch throws.
#include <atomic>
#include <optional>
#include <string>

#include "platform/db/errors.h"
#include "platform/db/statement.h"

namespace talvex::db::internal {

struct HeldCursor {
  enum class State {
    kClosed,         // nothing on the server
    kInTransaction,  // declared in the session's open transaction
    kHeld,           // declared in a committed transaction: survives commits and rollbacks
    kRescued,        // a rollback came: the rows left are in `rescued`
    kLost,           // gone with a failed commit or the connection: fetching throws `lost`
  };

  HeldCursor();  // a name of its own, unique in the process

  const std::string name;  // a plain identifier
  std::atomic<State> state{State::kClosed};
  Outcome rescued;
  std::optional<OracleError> lost;
};

}  // namespace talvex::db::internal
