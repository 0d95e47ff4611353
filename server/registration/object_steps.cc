/*
 * Wraps ClientRegistration's steps in the statuses and server log lines that remote objects
 * answer. Every function catches std::exception, so no failure reaches the remote caller:
 * registration and keep-alive failures become -201 and a '?' line, and disconnection failures only
 * a '?' line. RegisterClient runs the object's own steps only after a successful join.
 */
#include "server/registration/object_steps.h"

#include <exception>

#include "server/core/host/notvisi_host.h"
#include "server/core/log/log_file.h"
#include "server/core/users/users_registry.h"

namespace talvex::registration {
namespace {

void LogDisconnectFailure(const std::exception& e) {
  core::LogMessage(std::string("Ошибка при отключении пользователя  : ") + e.what(), '?');
}

}  // namespace

int32_t RegisterClient(ClientRegistration& registration, int32_t usernum, int32_t contact_id,
                       int32_t connection_id, const std::string& object_name,
                       const std::function<void()>& own_steps, bool to_protocol) {
  try {
    // A refused join answers kRefused without running own_steps. An exception from own_steps comes
    // after Join has already stored its state, yet the answer is still -201.
    if (!registration.Join(usernum, contact_id, connection_id, object_name)) return kRefused;
    own_steps();
    return kRegistered;
  } catch (const std::exception& e) {
    const std::string text = std::string("Error during RegisterUser : ") + e.what();
    core::LogMessage(text, '?');
    // The protocol line is written only when the object asked for it and the registry exists.
    if (to_protocol && core::UsrMgr() != nullptr) {
      core::UsrMgr()->SQLUser(registration.user_num(), text, -1, false);
    }
    return kRegistrationFailed;
  }
}

int32_t KeepAlive(const ClientRegistration& registration) {
  try {
    // The entry's state alone: an ended entry's session is forgotten by the object's next call
    // (ClientRegistration::Registered), not here, beside a call that may use it.
    return registration.Notify();
  } catch (const std::exception& e) {
    core::LogMessage(
        std::string("Ошибка при получении оповещения от пользователя  : ") + e.what(), '?');
    return kRegistrationFailed;
  }
}

// The exception is logged and dropped, so DisconnectUser always returns normally.
void Disconnect(ClientRegistration& registration) {
  try {
    registration.EndClientRegistration();
  } catch (const std::exception& e) {
    LogDisconnectFailure(e);
  }
}

// Uses the disconnection log line, because equipment's DisconnectUser calls only this.
void RefreshTrayHint() {
  try {
    if (core::TNotVisiHost* host = core::TNotVisiHost::Instance()) host->UpdateTrayHint();
  } catch (const std::exception& e) {
    LogDisconnectFailure(e);
  }
}

}  // namespace talvex::registration
