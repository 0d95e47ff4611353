#pragma once
// The privileged steps: the statements that check a login's password, write a registration's
// user_log row, write a contact's card, delete a contact, replace a routine or end a client's
// database session. Only the guard's role may run them (schema/rights/040_guard_role.sql), so
// they run on a guard session (TOSCM::GuardSession), which runs nothing else: never a text a
// client sent or the schema stores, which run on the clients' sessions with the server's role.
// Who acts, and whether it may, the caller decides beforehand from what the server holds in
// memory since the login (the users registry's contact and role, the session manager's record
// of the backends it opened for each client), never from a client's session, and names the
// acting user to the statement.
#include <memory>
#include <stdexcept>
#include <type_traits>

#include "platform/db/session.h"
#include "server/core/sessions/session_manager.h"

namespace talvex::core {

inline constexpr char kNoGuardSession[] = "Привилегированная сессия не получена";

// Runs step(session) and commits there; answers what the step answers. A failure rolls the
// session back, so that it goes back clean, and is thrown on. The session is the caller's alone
// while the step runs.
template <class Step>
auto CommitStep(db::Session& session, Step&& step) -> std::invoke_result_t<Step&, db::Session&> {
  try {
    if constexpr (std::is_void_v<std::invoke_result_t<Step&, db::Session&>>) {
      step(session);
      session.Commit();
    } else {
      auto answer = step(session);
      session.Commit();
      return answer;
    }
  } catch (...) {
    try {
      session.Rollback();
    } catch (...) {
      // A lost connection: the next loan's probe replaces it.
    }
    throw;
  }
}

// Runs step(guard) on a guard session of the service conn_id, as CommitStep does;
// std::runtime_error(kNoGuardSession) when no guard session can be had. Safe from any thread.
template <class Step>
auto OnGuardSession(TOSCM& sessions, int conn_id, Step&& step)
    -> std::invoke_result_t<Step&, db::Session&> {
  const std::shared_ptr<db::Session> guard = sessions.GuardSession(conn_id);
  if (guard == nullptr || !guard->Connected()) throw std::runtime_error(kNoGuardSession);
  return CommitStep(*guard, step);
}

}  // namespace talvex::core
