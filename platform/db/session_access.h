#pragma once
// Private to the access layer: what the layer's own modules (queries, PL/SQL blocks, object
// types) reach inside a session. Functions named *Locked require the lock that Lock() returns
// to be held; the others take it themselves.
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "platform/db/session.h"
#include "platform/db/sql_translate.h"
#include "platform/db/statement.h"

namespace talvex::db::internal {

class BlockCache;
struct HeldCursor;
class OwnBackend;
class TypeCache;

struct SessionAccess {
  // The session's mutex in thread-safe mode; an unlocked lock otherwise.
  static std::unique_lock<std::mutex> Lock(Session& session);

  // One round trip with the session's transaction rules (see session.cc): the steps run in
  // order inside one statement-level savepoint; a failure undoes all of them and throws.
  // Returns one outcome per step.
  static std::vector<Outcome> RunLocked(Session& session, StatementKind kind, const std::vector<Step>& steps);
  // `client`: the statement is a query a client sent, run as StatementKind::kClientQuery.
  static Outcome Run(Session& session, const Translation& statement, const Params& params, bool client = false);

  // Paged queries (held_cursor.h). OpenCursor declares the cursor for `sql` (closing what it
  // held before, in the same round trip) and fetches its first `page` rows; FetchCursor the
  // next `page` (after a rollback, every row left, at once; nothing once closed); CloseCursor
  // closes it on the server. OracleError for database errors; fetching a cursor lost with a
  // failed commit or the connection throws why it was lost.
  static Outcome OpenCursor(Session& session, HeldCursor& cursor, const std::string& sql, const Params& params,
                            int page);
  static Outcome FetchCursor(Session& session, HeldCursor& cursor, int page);
  static void CloseCursor(Session& session, HeldCursor& cursor);

  // The prepare-only path (Query::Describe). REQUIRES: no transaction open (DbError else).
  // Describe prepares `sql` unnamed with the parameter types of `params` and describes it;
  // RunRolledBack runs it inside a transaction rolled back at once; FindProcedure looks a
  // procedure up in the catalog (ORA-06550 when there is none). OracleError when the database
  // refuses.
  static void Describe(Session& session, const std::string& sql, const Params& params);
  static void RunRolledBack(Session& session, const std::string& sql);
  static void FindProcedure(Session& session, const ProcedureName& procedure);
  // Prepares `sql` with the parameter types of `params` as the statement cache would at its
  // second run, so that its first run uses it. REQUIRES: no transaction open (DbError else).
  static void Prepare(Session& session, const std::string& sql, const Params& params);

  // db::RunVerbatim (verbatim_statement.h).
  static std::string RunVerbatim(Session& session, const std::string& sql);

  // What the connection's libpq buffers take now, input and output (0 when not logged on).
  static std::size_t BufferBytes(Session& session);

  // The session's entry among the process's backends (own_backends.h).
  static const OwnBackend& OwnBackendOf(const Session& session);

  // Caches that live as long as the connection (cleared when it closes).
  static BlockCache& BlocksLocked(Session& session);
  static TypeCache& TypesLocked(Session& session);
};

}  // namespace talvex::db::internal
