/*
 * Chooses a provider call's session: the caller's main session for -1, otherwise the client's
 * numbered session on its connection.
 */
#include "server/provider/provider_session.h"

#include "server/core/sessions/numbered_sessions.h"

namespace talvex::provider {

std::shared_ptr<db::Session> ProviderSession(int32_t num_session,
                                             const std::shared_ptr<db::Session>& main,
                                             int32_t user_num, int32_t connection_id) {
  // Only -1 keeps `main`; zero and every other number, negative ones included, go to the numbered
  // sessions.
  if (num_session == -1) return main;
  return core::NumberedSessionOf(user_num, connection_id, num_session);
}

}  // namespace talvex::provider
