/*
 * Ends a client's backend through a guard connection by running kill_session with its process id
 * inside CommitStep, then writes a '!' line naming it; every exception, including the one raised
 * for a null guard, is caught and written as a '?' line, so nothing reaches the caller.
 */
#include "server/core/sessions/stuck_backend.h"

#include <exception>
#include <stdexcept>

#include "platform/db/query.h"
#include "platform/db/statement_set.h"
#include "server/core/log/log_file.h"
#include "server/core/sessions/guard_step.h"

namespace talvex::core {
namespace {

using db::otInteger;

const db::StatementSet kStuckBackend("stuck backends", {
    // On a guard connection: only the owner's kill_session may end a backend.
    {"EndBackend", "select kill_session(:sid)", {{"sid", otInteger}}},
});

}  // namespace

void EndStuckBackendThrough(db::Session* guard, int backend, const std::string& who) {
  try {
    // A null guard takes the same catch path as a database error, logged with kNoGuardSession's
    // text.
    if (guard == nullptr) throw std::runtime_error(kNoGuardSession);
    CommitStep(*guard, [&](db::Session& session) {
      db::Query end(&session);
      kStuckBackend.Define(end, "EndBackend");
      end.SetVariable("sid", backend);
      end.Execute();
    });
    LogMessage(who + " : сессия " + std::to_string(backend) + " продолжала запрос после его отмены и завершена", '!');
  } catch (const std::exception& e) {
    LogMessage(who + " : Error during EndStuckBackend() : " + e.what(), '?');
  }
}

}  // namespace talvex::core
