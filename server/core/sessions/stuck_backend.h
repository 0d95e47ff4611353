#pragma once
// The end of a backend whose statement went on after its cancels: SQL that catches
// query_canceled (PL/pgSQL's exception handlers) on a client's session or a report job's, past
// its time bound or a refused read (the access layer's db::Session::SetStuckBackendEnder), or
// past a bound of the database's lock table (lock_watch.h). Its backend keeps what it built and
// holds, and its caller's thread waits, until the statement ends: only the owner's kill_session
// ends it, which a connection of the guard's role alone may call.
#include <string>

#include "platform/db/session.h"

namespace talvex::core {

// Ends `backend` through `guard`, a connection of the guard's role that the caller holds (lent
// to it, or its thread's own), committing there, and logs "<who> : сессия <backend> продолжала
// запрос после его отмены и завершена" ('!'); a failure (null `guard`: kNoGuardSession) rolls
// the guard back and is logged as "<who> : Error during EndStuckBackend() : <error>" ('?').
// Never throws.
void EndStuckBackendThrough(db::Session* guard, int backend, const std::string& who);

}  // namespace talvex::core
