// The document forms object's session steps: numbered sessions, the recovery of lost package
// state and the labels of sessions.
#include <exception>
#include <string>

#include "platform/db/query.h"
#include "server/core/packages/documents_package.h"
#include "server/core/sessions/session_label.h"
#include "server/core/sessions/session_manager.h"
#include "server/docformz/docformz.h"

namespace talvex::docformz {

bool TDocFormz::AcquireNumberedSession(int32_t N) {
  return SessionList && SessionList->Acquire(N);
}

std::shared_ptr<db::Session> TDocFormz::FindNumberedSession(int32_t N, bool& found) {
  found = false;
  try {
    // The main session unprobed; a number this object does not hold (or one another object
    // released) means the main session too.
    std::shared_ptr<db::Session> session = SessionList ? SessionList->Find(N) : MainSession();
    found = session != nullptr;
    return session;
  } catch (const std::exception& e) {
    WriteUserProtocol("Не могу получить сессиию " + std::to_string(N) + " " + e.what());
    HandleSqlError(e.what());
    return nullptr;
  }
}

bool TDocFormz::FreeNumberedSession(int32_t N) {
  if (N == -1 || !SessionList) return false;
  try {
    // Its log-off rolls back what the session did not commit.
    const std::shared_ptr<db::Session> released = SessionList->Release(N, false);
    // Nothing may go on working on a session that was logged off.
    if (released != nullptr && released == numbered_current_) FollowSession(MainSession());
    // A calculation stack opened there went with the session's package state.
    if (released != nullptr && released == calc_stack_session_) DropCalcStack();
    return released != nullptr;
  } catch (const std::exception& e) {
    WriteUserProtocol("Не могу очистить сессиию " + std::to_string(N) + " " + e.what());
    HandleSqlError(e.what());
    return false;
  }
}

void TDocFormz::HandleSqlError(const std::string& error_text) {
  try {
    core::TOSCM* sessions = core::OSCM();
    bool refreshed = false;
    documents_registration_.Forget();  // the refresh, or what failed, may have changed it
    if (sessions == nullptr || !sessions->RefreshPackages(registration_.user_num(), error_text,
                                                          refreshed)) {
      WriteUserProtocol("Нет возможности обновить пакеты");
    } else if (refreshed) {
      RegisterOnCurrentSession();
    }
  } catch (const std::exception&) {
    WriteUserProtocol("Нет возможности обновить пакеты");
  }
}

void TDocFormz::SetActionName(const std::string& text, db::Session& session) {
  core::SetModuleAction(session, text);
}

}  // namespace talvex::docformz
