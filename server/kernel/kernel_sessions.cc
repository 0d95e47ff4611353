// The kernel's session steps: the current session, numbered sessions, the recovery of lost
// package state and the labels of sessions.
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "server/core/log/log_file.h"
#include "server/core/packages/documents_package.h"
#include "server/core/packages/pkg_values.h"
#include "server/core/packages/pkg_xml.h"
#include "server/core/packages/resources_pkg.h"
#include "server/core/sessions/session_label.h"
#include "server/core/sessions/session_manager.h"
#include "server/core/users/users_registry.h"
#include "server/kernel/kernel.h"

namespace talvex::kernel {

bool TKernel::AcquireNumberedSession(int32_t N) {
  FSid = -1;
  if (!SessionList) {
    // The plug-in road keeps no numbered sessions and no DOCUMENTS wrapper.
    WriteUserProtocol("Не могу создать(подключиться) сессиию " + std::to_string(N) +
                      " Нет списка сессий: клиент зарегистрирован без него");
    return false;
  }
  if (!SessionList->Acquire(N)) return false;
  FSid = Sessions().GetSessionSid(FUserNum, N == -1 ? "Kernel" : core::NumberedPurpose(N));
  return true;
}

std::shared_ptr<db::Session> TKernel::FindNumberedSession(int32_t N, bool& found) {
  found = false;
  try {
    if (N == -1) {
      if (Sessions().CheckConnectionSession(FSession.get())) {
        found = true;
        return FSession;
      }
      WriteUserProtocol("Не могу получить сессиию -1");
      return nullptr;
    }
    FSid = Sessions().GetSessionSid(FUserNum, core::NumberedPurpose(N));
    found = true;  // a number never opened means the main session
    if (!SessionList) return FSession;
    std::shared_ptr<db::Session> listed = SessionList->Listed(N);
    if (listed == nullptr) return FSession;
    // The session manager revives a lost connection with its labels and new SID.
    Sessions().CheckConnectionSession(listed.get());
    return listed;
  } catch (const std::exception& e) {
    found = false;
    WriteUserProtocol("Не могу получить сессиию " + std::to_string(N) + " " + e.what());
    HandleSqlError(e.what());
    return nullptr;
  }
}

bool TKernel::FreeNumberedSession(int32_t N) {
  if (N == -1 || !SessionList) return false;
  try {
    const std::shared_ptr<db::Session> released = SessionList->Release(N, true);
    if (released != nullptr && documents_session_ == released) documents_session_.reset();
    return released != nullptr;
  } catch (const std::exception& e) {
    WriteUserProtocol("Не могу очистить сессиию " + std::to_string(N) + " " + e.what());
    HandleSqlError(e.what());
    return false;
  }
}

void TKernel::HandleSqlError(const std::string& error_text) {
  MarkActivity();
  try {
    bool refreshed = false;
    if (!Sessions().RefreshPackages(FUserNum, error_text, refreshed)) {
      WriteUserProtocol("Нет возможности обновить пакеты");
    } else if (refreshed) {
      RegisterInDocuments();
    }
  } catch (const std::exception&) {
    WriteUserProtocol("Нет возможности обновить пакеты");
  }
}

void TKernel::SetActionName(const std::string& text, db::Session& session) {
  core::SetModuleAction(session, text);
}

void TKernel::RegisterInDocuments() {
  Documents().RegisterUser(FUserId, 1);
}

core::TDocumentsPackage& TKernel::Documents() {
  if (pkgDocuments == nullptr) throw std::runtime_error("DOCUMENTS: клиент зарегистрирован без пакетов");
  return *pkgDocuments;
}

core::TPkgHierarchy& TKernel::Hierarchy() {
  if (pkgHierarchy == nullptr) {
    throw std::runtime_error("PKG_HIERARCHY: клиент зарегистрирован без пакетов");
  }
  return *pkgHierarchy;
}

void TKernel::PointAtCurrent(const std::shared_ptr<db::Session>& session) {
  statements_.PointAt(session.get());
  // The work statements of tag 0 follow too: the analytic query, and a search pool's query
  // whose search ran in slot 0. Moving closes a cursor, so one already there stays open.
  std::vector<db::Query*> followers;
  if (AnalyticsQuery != nullptr) followers.push_back(AnalyticsQuery.get());
  for (search::StatementPool* pool : {&SearchPool, &ValuePool}) {
    for (search::PooledStatement& entry : *pool) followers.push_back(entry.query.get());
  }
  for (db::Query* q : followers) {
    if (q->Tag() == 0 && q->GetSession() != session.get()) q->SetSession(session.get());
  }
  if (pkgXml != nullptr) {
    pkgXml->SetSession(session.get());
    pkgValues->SetSession(session.get());
    pkgResources->SetSession(session.get());
  }
}

void TKernel::FollowSession(const std::shared_ptr<db::Session>& session) {
  documents_session_ = session;
  if (pkgDocuments != nullptr) pkgDocuments->SetSession(session.get());
  PointAtCurrent(session);
}

void TKernel::NumberedSessionTaken(db::Session& session) {
  SetActionName(std::to_string(FUsrMgr->GetUlogId(FUserNum)), session);
}

}  // namespace talvex::kernel
