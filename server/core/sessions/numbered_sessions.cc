/*
 * Keeps one object's list of numbered sessions, taken from the session manager by purpose name,
 * and switches the object's current session among them and its main session. Acquire points the
 * owner at a session and registers the user there, pointing back on any failure. Take joins or
 * opens the manager's session and updates the list. Listed, Release and FreeAll check through Held
 * that the manager still holds a listed session before acting on it.
 */
#include "server/core/sessions/numbered_sessions.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "server/core/sessions/session_manager.h"

namespace talvex::core {
namespace {

TOSCM& Manager() {
  TOSCM* manager = OSCM();
  // Without a manager each call throws a runtime_error, which Acquire's catch turns into a false
  // answer.
  if (manager == nullptr) throw std::runtime_error("Сервер без менеджера сессий");
  return *manager;
}

}  // namespace

std::string NumberedPurpose(int32_t N) { return "DocFormz" + std::to_string(N); }

std::shared_ptr<db::Session> NumberedSessionOf(int32_t user_num, int32_t connection_id,
                                               int32_t N) {
  std::shared_ptr<db::Session> session =
      Manager().GetSession(user_num, NumberedPurpose(N), connection_id);
  if (session == nullptr) throw std::runtime_error("Сессия " + NumberedPurpose(N) + " не получена");
  return session;
}

bool NumberedSessions::Acquire(int32_t N) {
  // Saved before anything changes, so a failure can point the owner back.
  const std::shared_ptr<db::Session> before = owner_.OwnerCurrentSession();
  try {
    // -1 selects the main session, which is never taken from the manager or listed.
    std::shared_ptr<db::Session> chosen = N == -1 ? owner_.OwnerMainSession() : Take(N);
    if (chosen == nullptr) throw std::runtime_error("Нет основной сессии");
    // Following comes first because RegisterOnCurrentSession acts on whichever session is current.
    owner_.FollowSession(chosen);
    owner_.RegisterOnCurrentSession();
    return true;
  } catch (const std::exception& e) {
    // Everything goes back where it was: no wrapper is left on a session the statements left.
    try {
      owner_.FollowSession(before);
    } catch (const std::exception&) {
      // Pointing holds no database work; the line below tells what failed.
    }
    owner_.WriteSessionLine("Не могу создать(подключиться) сессиию " + std::to_string(N) + " " +
                            e.what());
    owner_.HandleSqlError(e.what());
    return false;
  }
}

std::shared_ptr<db::Session> NumberedSessions::Take(int32_t N) {
  const std::string name = std::to_string(N);
  auto entry = std::find_if(entries_.begin(), entries_.end(),
                            [&](const NumberedSession& e) { return e.name == name; });
  // The manager's session of that name: the listed one (probed, revived), a new one when it
  // is gone or another object released it, or the one another object opened.
  std::shared_ptr<db::Session> session =
      NumberedSessionOf(owner_.OwnerUserNum(), owner_.OwnerConnection(), N);
  // The listed session itself: NumberedSessionTaken is not called again for it.
  if (entry != entries_.end() && entry->session == session) return session;
  // Listed before anything else can fail, so that the object's end frees it.
  if (entry != entries_.end()) {
    entry->session = session;
  } else {
    entries_.push_back({name, session});
  }
  owner_.NumberedSessionTaken(*session);
  return session;
}

bool NumberedSessions::Held(const std::shared_ptr<db::Session>& session) const {
  std::vector<std::shared_ptr<db::Session>> held;
  Manager().GetUserSessions(owner_.OwnerUserNum(), held);
  // Compared by pointer: a session the manager replaced under the same name counts as not held.
  return std::find(held.begin(), held.end(), session) != held.end();
}

std::shared_ptr<db::Session> NumberedSessions::Listed(int32_t N) const {
  if (N == -1) return nullptr;
  const std::string name = std::to_string(N);
  for (const NumberedSession& entry : entries_) {
    // Only the first entry with the name is checked; emptied entries never match a number's text.
    if (entry.name == name) return Held(entry.session) ? entry.session : nullptr;
  }
  return nullptr;
}

std::shared_ptr<db::Session> NumberedSessions::Find(int32_t N) const {
  std::shared_ptr<db::Session> listed = Listed(N);
  return listed != nullptr ? listed : owner_.OwnerMainSession();
}

std::shared_ptr<db::Session> NumberedSessions::Release(int32_t N, bool roll_back) {
  if (N == -1) return nullptr;
  const std::string name = std::to_string(N);
  std::shared_ptr<db::Session> released;
  for (NumberedSession& entry : entries_) {
    if (entry.name != name) continue;
    if (Held(entry.session)) {
      // Rollback and LogOff run only on a session the manager still holds; a throw here leaves the
      // entry named.
      if (roll_back) entry.session->Rollback();
      entry.session->LogOff();
      Manager().FreeSession(owner_.OwnerUserNum(), NumberedPurpose(N));
    }
    // Emptied even when another object released the session; if several entries match, the last
    // one's session is answered.
    entry.name.clear();
    released = entry.session;
  }
  return released;
}

void NumberedSessions::FreeAll() {
  for (const NumberedSession& entry : entries_) {
    if (entry.name.empty() || !Held(entry.session)) continue;
    // The purpose name is rebuilt from the entry's text, which is the number's, so it equals
    // NumberedPurpose of that number.
    Manager().FreeSession(owner_.OwnerUserNum(), "DocFormz" + entry.name);
  }
}

void NumberedSessions::ForgetAll() {
  // The sessions stay in their entries, but with empty names no lookup reaches them again.
  for (NumberedSession& entry : entries_) entry.name.clear();
}

}  // namespace talvex::core
