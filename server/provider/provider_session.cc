#include "server/provider/provider_session.h"

#include <stdexcept>
#include <string>

#include "server/core/sessions/session_manager.h"

namespace talvex::provider {

std::shared_ptr<db::Session> ProviderSession(int32_t num_session,
                                             const std::shared_ptr<db::Session>& main,
                                             int32_t user_num, int32_t connection_id) {
  if (num_session == -1) return main;
  core::TOSCM* sessions = core::OSCM();
  const std::string purpose = "DocFormz" + std::to_string(num_session);
  std::shared_ptr<db::Session> session =
      sessions == nullptr ? nullptr : sessions->GetSession(user_num, purpose, connection_id);
  if (session == nullptr) throw std::runtime_error("Сессия " + purpose + " не получена");
  return session;
}

}  // namespace talvex::provider
