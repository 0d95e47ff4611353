/*
 * Joins a remote object to a client registration that the kernel already made, and ends it. Join
 * runs three checks in order: the registry's verdict for the caller's host, the client's "Kernel"
 * session under the connection id, and a place among the contact's live objects. Only when all
 * three pass does it store the numbers, the session and the place, so a refused join leaves the
 * object as it was. Registered, ClientGone and Notify ask the registry afresh on every call. The
 * registry and the session manager are process-wide and are reached through accessors that throw
 * when either has not been created.
 */
#include "server/registration/client_registration.h"

#include <optional>
#include <stdexcept>

#include "platform/db/session.h"
#include "platform/orb/caller.h"
#include "platform/orb/refusal_log.h"
#include "server/core/host/notvisi_host.h"
#include "server/core/log/log_file.h"
#include "server/core/sessions/session_manager.h"
#include "server/core/users/contact_memory.h"
#include "server/core/users/join_guard.h"
#include "server/core/users/users_registry.h"

namespace talvex::registration {
namespace {

// Throws instead of returning null. The callers in object_steps.cc catch std::exception and answer
// -201, so a missing registry becomes a logged failure rather than a crash.
core::TUsers& Users() {
  core::TUsers* users = core::UsrMgr();
  if (users == nullptr) throw std::runtime_error("Реестр пользователей не создан");
  return *users;
}

core::TOSCM& Sessions() {
  core::TOSCM* sessions = core::OSCM();
  if (sessions == nullptr) throw std::runtime_error("Менеджер сессий не создан");
  return *sessions;
}

// One text serves both the lines written straight to the server log and those passed to the
// broker's refusal log.
std::string RefusalLine(int32_t contact_id, const std::string& object_name, const std::string& why) {
  return "Пользователь " + std::to_string(contact_id) + ". Регистрация объекта " + object_name +
         " отклонена: " + why + ".";
}

void LogRefusal(int32_t contact_id, const std::string& object_name, const std::string& why) {
  core::LogMessage(RefusalLine(contact_id, object_name, why), '!');
}

}  // namespace

bool ClientRegistration::Join(int32_t user_num, int32_t contact_id, int32_t connection_id,
                              const std::string& object_name) {
  const std::string caller = orb::CallerHost();
  // Only kRefused writes a line; kBlocked refuses silently, so a blocked host cannot fill the log.
  switch (core::CheckJoin(Users(), user_num, contact_id, caller)) {
    case core::JoinVerdict::kJoin:
      break;
    case core::JoinVerdict::kBlocked:
      return false;
    case core::JoinVerdict::kRefused:
      LogRefusal(contact_id, object_name,
                 "номер " + std::to_string(user_num) +
                     " не принадлежит активному клиенту этого пользователя на адресе " +
                     (caller.empty() ? std::string("(неизвестен)") : caller));
      return false;
  }
  // The lookup is keyed by connection_id as well, so a client's entry with no "Kernel" session for
  // that connection is refused here.
  std::shared_ptr<db::Session> session = Sessions().FindSession(user_num, "Kernel", connection_id);
  if (session == nullptr) {
    LogRefusal(contact_id, object_name,
               "у клиента номер " + std::to_string(user_num) +
                   " нет сессии Kernel для соединения " + std::to_string(connection_id));
    return false;
  }
  // The object's current place is passed in; on success the returned place replaces it below.
  std::optional<call::ObjectPlace> place = core::ContactObjectPlace(contact_id, place_);
  if (!place) {
    // Bound refusals go through the broker's refusal log, keyed per contact, rather than through
    // LogRefusal.
    orb::Refusals().Refused("objects of contact " + std::to_string(contact_id),
                            RefusalLine(contact_id, object_name, core::ContactObjectsRefusal()));
    return false;
  }
  // State is written only here, after every check has passed.
  user_num_ = user_num;
  user_id_ = contact_id;
  connection_id_ = connection_id;
  session_ = std::move(session);
  place_ = std::move(*place);
  return true;
}

bool ClientRegistration::Registered() {
  if (session_ == nullptr) return false;
  // Both numbers must still match an active entry. Otherwise the session is reset, which is why
  // this method is not const.
  if (core::UsrMgr() != nullptr && core::UsrMgr()->IsActiveUser(user_num_, user_id_)) return true;
  session_.reset();
  return false;
}

bool ClientRegistration::ClientGone() const {
  // This is true before any join (user_num_ is -1), when no registry exists, or once the registry
  // has ended the entry.
  return user_num_ < 0 || core::UsrMgr() == nullptr || core::UsrMgr()->RegistrationEnded(user_num_);
}

int32_t ClientRegistration::Notify() const {
  // Before a join this answers -1 without touching the registry, so it cannot throw.
  return user_num_ < 0 ? -1 : Users().NotifyByUser(user_num_);
}

void ClientRegistration::CancelStatements() const {
  // The atomic is read once, so the test and the call both use the same number.
  const int32_t user_num = user_num_;
  if (user_num >= 0 && core::OSCM() != nullptr) core::OSCM()->BreakUser(user_num);
}

void ClientRegistration::EndClientRegistration() {
  // Only a joined object drops the registry entry; the tray hint is refreshed in every case.
  if (user_num_ >= 0) Users().DropUser(user_num_, false);
  if (core::TNotVisiHost* host = core::TNotVisiHost::Instance()) host->UpdateTrayHint();
  // A forgotten session skips FreeSession, but the registry entry above is still dropped.
  if (session_ != nullptr) {
    Sessions().FreeSession(user_num_, "Kernel");
    session_.reset();
  }
}

}  // namespace talvex::registration
