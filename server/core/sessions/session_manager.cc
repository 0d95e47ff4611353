#include "server/core/sessions/session_manager.h"

#include <algorithm>
#include <exception>
#include <optional>

#include "platform/db/errors.h"
#include "platform/db/query.h"
#include "platform/db/statement_set.h"
#include "server/core/log/log_file.h"
#include "server/core/sessions/guard_step.h"
#include "server/core/sessions/session_control.h"
#include "server/core/sessions/session_label.h"
#include "server/core/sessions/session_state.h"
#include "server/core/sessions/stuck_backend.h"

namespace talvex::core {
namespace {

using db::otInteger;
using db::otString;

const db::StatementSet kSessionManager("session manager", {
    {"RegisterUser",
     "select documents.register_user(user_id$ => :user_id, register_regime$ => 1, key$ => :key)",
     {{"user_id", otInteger}, {"key", otString}}},
    // On a guard session: only the guard's role writes user_log.
    {"StampLogoff", "update user_log set date_logoff = oracle.sysdate() where ulog_id = :ulog_id",
     {{"ulog_id", otInteger}}},
    {"LogUserEvent",
     "call write_user_log_event(ulog_id$ => :ulog_id,ct_item_id$ => :ct_item_id,"
     "sid$ => :sid,action_name$ => :action_name, object_name$ => :object_name, "
     "document_id$ => :document_id)",
     {{"ulog_id", otInteger}, {"ct_item_id", otInteger}, {"sid", otInteger},
      {"action_name", otString}, {"object_name", otString}, {"document_id", otInteger}}},
});

std::atomic<TOSCM*> global_oscm{nullptr};

void LogFailure(const char* what, const std::exception& e) {
  LogMessage(std::string("OSCM : Error during ") + what + " : " + e.what(), '?');
}

bool CallsForRefresh(const std::string& error_text) {
  return error_text.find("ORA-04061") != std::string::npos ||
         error_text.find("ORA-04068") != std::string::npos ||
         error_text.find("ORA-20007: user must be registred") != std::string::npos;
}

// Destroys controls one by one, the last first; each logs its session off.
void Destroy(std::vector<std::shared_ptr<TOracleSessionControl>>& controls) {
  while (!controls.empty()) controls.pop_back();
}

// The purpose of the sessions a client keeps between its calls (the report jobs' Starts), so
// that the next call needs no log-on: idle, it gives way to a session its contact needs.
constexpr const char* kKeptPurpose = "Reports";

// The numbered sessions: "DocFormz" + N, shared by name between a client's objects.
bool IsNumbered(const std::string& purpose) { return purpose.starts_with("DocFormz"); }

// DOCUMENTS.REGISTER_USER (regime 1) of the contact on the session. Throws.
void RegisterInDocuments(db::Session& session, int user_id) {
  db::Query reg(&session);
  kSessionManager.Define(reg, "RegisterUser");
  reg.SetVariable("user_id", user_id);
  reg.SetVariable("key", session.LogOnKey());
  reg.Execute();
}

}  // namespace

TOSCM* OSCM() { return global_oscm; }
void SetOSCM(TOSCM* oscm) { global_oscm = oscm; }

TOSCM::TOSCM(SessionUsers* users) : users_(users) {
  try {
    ReadMainLogon(service_name_, user_name_, password_);
    ReadServiceList(services_);
    max_numbered_ = ReadMaxNumberedSessions();
    max_contact_ = ReadMaxContactSessions();
  } catch (const std::exception& e) {
    LogFailure("Create()", e);
  }
}

TOSCM::~TOSCM() { FreeAll(); }

void TOSCM::KeepWarmSessions(std::size_t per_service, int threads, WarmSessions::WarmUp warm_up) {
  warm_ = std::make_unique<WarmSessions>(per_service, threads, std::move(warm_up));
  const int main_id = MainConnectionId();
  if (const TSConnect* main = FindService(main_id)) warm_->Keep(*main);
}

std::size_t TOSCM::WarmReady(int conn_id) const { return warm_ == nullptr ? 0 : warm_->Ready(conn_id); }

void TOSCM::SetUsers(SessionUsers* users) { users_ = users; }

const TSConnect* TOSCM::FindService(int conn_id) const {
  for (const TSConnect& service : services_) {
    if (service.Index == conn_id) return &service;
  }
  return nullptr;
}

TOSCM::Control TOSCM::CreateControl(int user_num, const std::string& purpose, int conn_id) {
  const TSConnect* service = FindService(conn_id);
  // A client's main session is on the road of every login: it takes a warm one when ready,
  // and counts as waiting for a backend while it logs one on itself.
  std::optional<WarmSessions::Taken> taken;
  if (warm_ != nullptr && service != nullptr && purpose == "Kernel") taken.emplace(warm_->Take(*service));
  auto control = std::make_shared<TOracleSessionControl>(user_num, conn_id, purpose,
                                                         taken ? std::move(taken->session) : nullptr);
  control->Session->SetStuckBackendEnder([this, conn_id](int backend) { EndStuckBackend(conn_id, backend); });
  std::string login;
  if (users_ != nullptr) users_->GetUserName(user_num, login);
  control->Logon(service, login);
  return control;
}

int TOSCM::NumberedLocked(int user_num) const {
  int count = 0;
  for (const Control& control : sessions_.OfUser(user_num)) {
    if (IsNumbered(control->Purpose) && control->Session->Connected()) ++count;
  }
  for (const Key& key : pending_) {
    if (std::get<0>(key) == user_num && IsNumbered(std::get<1>(key))) ++count;
  }
  return count;
}

int TOSCM::ContactSessionsLocked(int32_t contact_id) const {
  const auto users = contact_users_.find(contact_id);
  if (users == contact_users_.end()) return 0;
  int count = 0;
  for (const int user_num : users->second) {
    for (const Control& control : sessions_.OfUser(user_num)) {
      if (control->Session->Connected()) ++count;
    }
  }
  for (const Key& key : pending_) {
    if (users->second.contains(std::get<0>(key))) ++count;
  }
  return count;
}

TOSCM::Control TOSCM::TakeIdleKeptLocked(int32_t contact_id) {
  const auto users = contact_users_.find(contact_id);
  if (users == contact_users_.end()) return nullptr;
  for (const int user_num : users->second) {
    for (const Control& control : sessions_.OfUser(user_num)) {
      if (control->Purpose == kKeptPurpose && ControlTable::HeldByTableAlone(control) &&
          control->Session->Connected()) {
        const Control idle = control;
        return sessions_.Take(idle);
      }
    }
  }
  return nullptr;
}

db::ConnectionCheck TOSCM::Check(const Control& control, bool probe) {
  const db::ConnectionCheck check = control->CheckConnection(probe);
  if (check != db::ccReconnected || users_ == nullptr) return check;
  // A new backend holds neither the action label the client's registration gave the old one
  // nor its package state.
  try {
    if (const int32_t ulog_id = users_->GetUserLogId(control->UserNum); ulog_id > 0) {
      SetModuleAction(*control->Session, std::to_string(ulog_id));
    }
    if (const int32_t user_id = users_->GetUserId(control->UserNum); user_id >= 0) {
      RegisterInDocuments(*control->Session, user_id);
    }
  } catch (const std::exception& e) {
    LogFailure("RestoreSession()", e);
  }
  return check;
}

std::shared_ptr<db::Session> TOSCM::GetSession(int user_num, const std::string& purpose,
                                               int conn_id) {
  try {
    const Key key{user_num, purpose, conn_id};
    // Asked before the lock: the registry is never asked while it is held.
    const int32_t contact_id = users_ != nullptr ? users_->GetUserId(user_num) : -1;
    std::unique_lock lock(mutex_);
    for (;;) {
      if (Control found = sessions_.Find(user_num, purpose, conn_id)) {
        lock.unlock();
        if (Check(found, true) != db::ccError) return found->Session;
        lock.lock();
      }
      if (!pending_.contains(key)) break;
      // Another caller is logging this key on: take what it makes.
      created_.wait(lock, [&] { return !pending_.contains(key); });
    }
    // The caps are counted under the lock with the keys being logged on, so that callers
    // coming together cannot pass them side by side.
    std::string refusal;
    if (IsNumbered(purpose)) {
      if (const int held = NumberedLocked(user_num); held >= max_numbered_) {
        refusal = "нумерованных сессий клиента уже " + std::to_string(held) +
                  " (MaxNumberedSessions = " + std::to_string(max_numbered_) + ")";
      }
    }
    // An idle kept session of the contact goes first (logged off below, before the new one
    // logs on, so that the backends never pass the count).
    Control released;
    if (refusal.empty() && contact_id >= 0) {
      user_contact_[user_num] = contact_id;
      contact_users_[contact_id].insert(user_num);
      int held = ContactSessionsLocked(contact_id);
      if (held >= max_contact_ && (released = TakeIdleKeptLocked(contact_id))) --held;
      if (held >= max_contact_) {
        refusal = "сессий пользователя " + std::to_string(contact_id) + " уже " +
                  std::to_string(held) + " (MaxContactSessions = " + std::to_string(max_contact_) +
                  ")";
      }
    }
    if (!refusal.empty()) {
      lock.unlock();
      LogMessage("[" + std::to_string(user_num) + "] OSCM : Сессия " + purpose + " не открыта: " +
                     refusal,
                 '!');
      return nullptr;
    }
    pending_.insert(key);
    lock.unlock();
    released.reset();  // logs off

    Control control;
    try {
      control = CreateControl(user_num, purpose, conn_id);
    } catch (...) {
      lock.lock();
      pending_.erase(key);
      created_.notify_all();
      throw;
    }
    lock.lock();
    sessions_.Add(control);
    pending_.erase(key);
    created_.notify_all();
    return control->Session;
  } catch (const std::exception& e) {
    LogFailure("GetSession()", e);
    return nullptr;
  }
}

std::shared_ptr<db::Session> TOSCM::FindSession(int user_num, const std::string& purpose,
                                                int conn_id) {
  try {
    Control found;
    {
      std::lock_guard lock(mutex_);
      found = sessions_.Find(user_num, purpose, conn_id);
    }
    return found != nullptr && Check(found, true) != db::ccError ? found->Session : nullptr;
  } catch (const std::exception& e) {
    LogFailure("FindSession()", e);
    return nullptr;
  }
}

void TOSCM::FreeSession(int user_num, const std::string& purpose) {
  try {
    Control freed;
    {
      std::lock_guard lock(mutex_);
      freed = sessions_.TakeFirst(user_num, purpose);
      if (freed == nullptr) return;
    }
    // Another object of the client may be running a statement on it: the log-off would wait
    // behind it (a released object's, on the host's thread).
    freed->Session->Break();
    freed.reset();  // logs off, outside the lock
  } catch (const std::exception& e) {
    LogFailure("FreeSession()", e);
  }
}

void TOSCM::LogOffUser(int user_num, int ulog_id) {
  try {
    std::vector<Control> client;
    int conn_id = MainConnectionId();
    {
      std::lock_guard lock(mutex_);
      client = sessions_.TakeUser(user_num);
      if (const auto records = connections_.find(user_num);
          records != connections_.end() && !records->second.empty()) {
        conn_id = records->second.front();
      }
      if (!client.empty()) conn_id = client.front()->ConnId;
      connections_.erase(user_num);  // user numbers are never given again
      if (const auto contact = user_contact_.find(user_num); contact != user_contact_.end()) {
        const auto users = contact_users_.find(contact->second);
        users->second.erase(user_num);
        if (users->second.empty()) contact_users_.erase(users);
        user_contact_.erase(contact);
      }
    }
    if (ulog_id > 0) {
      try {
        OnGuardSession(*this, conn_id, [&](db::Session& guard) {
          db::Query stamp(&guard);
          kSessionManager.Define(stamp, "StampLogoff");
          stamp.SetVariable("ulog_id", ulog_id);
          stamp.Execute();
        });
      } catch (const std::exception& e) {
        LogFailure("LogOffUser()", e);
      }
    }
    for (Control& control : client) {
      control->LogOff();  // logs its own failure; the others go on
      control.reset();
    }
  } catch (const std::exception& e) {
    LogFailure("LogOffUser()", e);
  }
}

void TOSCM::BreakUser(int user_num) {
  std::vector<std::shared_ptr<db::Session>> sessions;
  GetUserSessions(user_num, sessions);
  for (const auto& session : sessions) session->Break();
}

bool TOSCM::GetUserSessions(int user_num, std::vector<std::shared_ptr<db::Session>>& list) {
  try {
    std::lock_guard lock(mutex_);
    for (const Control& control : sessions_.OfUser(user_num)) list.push_back(control->Session);
    return true;
  } catch (const std::exception& e) {
    LogFailure("GetUserSessions()", e);
    return false;
  }
}

int TOSCM::GetSessionSid(int user_num, const std::string& purpose) {
  std::lock_guard lock(mutex_);
  for (const Control& control : sessions_.OfUser(user_num)) {
    if (control->Purpose == purpose) return control->Sid;
  }
  return -1;
}

int TOSCM::UserOfBackend(int sid) {
  std::lock_guard lock(mutex_);
  const Control control = sessions_.FindBackend(sid);
  return control == nullptr ? -1 : control->UserNum;
}

std::vector<int> TOSCM::BackendsOf(int user_num) {
  std::vector<int> backends;
  std::lock_guard lock(mutex_);
  for (const Control& control : sessions_.OfUser(user_num)) {
    if (const int sid = control->Session->Sid(); sid > 0) backends.push_back(sid);
  }
  return backends;
}

std::vector<ClientBackend> TOSCM::ClientBackends() {
  std::vector<ClientBackend> backends;
  std::lock_guard lock(mutex_);
  for (const Control& control : sessions_.All()) {
    const int sid = control->Session->Sid();
    if (sid <= 0) continue;
    const auto contact = user_contact_.find(control->UserNum);
    backends.push_back({control->UserNum, contact == user_contact_.end() ? -1 : contact->second,
                        control->ConnId, control->Session, sid, control->Session->TransactionMark()});
  }
  return backends;
}

bool TOSCM::CheckConnectionSession(db::Session* session) {
  return CheckSession(session, Probe::kRoundTrip) != db::ccError;
}

db::ConnectionCheck TOSCM::CheckSession(db::Session* session, Probe probe) {
  if (session == nullptr) return db::ccError;
  const bool round_trip = probe == Probe::kRoundTrip;
  Control control;
  {
    std::lock_guard lock(mutex_);
    control = sessions_.Find(session);
  }
  if (control) return Check(control, round_trip);
  if (!round_trip && session->Connected() && !session->ConnectionLost()) return db::ccOK;
  return session->CheckConnection(true);
}

void TOSCM::KeepAliveCheck(int user_num, const SessionReport& report) {
  std::vector<Control> controls;
  {
    std::lock_guard lock(mutex_);
    controls = sessions_.OfUser(user_num);
  }
  for (const Control& control : controls) {
    try {
      const db::ConnectionCheck check = Check(control, false);
      if (check != db::ccOK) report(control->Session->Name(), control->Sid, check);
    } catch (const std::exception&) {
      // The next check, or the session's next statement, finds it again.
    }
  }
}

void TOSCM::LogUser(int ulog_id, int document_id, const std::string& object_name,
                    const std::string& action_name, db::Session* session, int ct_item_id) {
  try {
    Control control;
    {
      std::lock_guard lock(mutex_);
      control = sessions_.Find(session);
    }
    if (!control) return;
    db::Query event(control->Session.get());
    kSessionManager.Define(event, "LogUserEvent");
    event.SetVariable("ulog_id", ulog_id);
    event.SetVariable("ct_item_id", ct_item_id);
    event.SetVariable("sid", control->Sid.load());
    event.SetVariable("action_name", action_name);
    event.SetVariable("object_name", object_name);
    event.SetVariable("document_id", document_id);
    event.Execute();
  } catch (const std::exception& e) {
    LogFailure("LogUser()", e);
  }
}

bool TOSCM::RefreshPackages(int user_num, const std::string& error_text, bool& refreshed) {
  refreshed = false;
  if (!CallsForRefresh(error_text)) return true;
  try {
    const int user_id = users_ != nullptr ? users_->GetUserId(user_num) : -1;
    std::vector<std::shared_ptr<db::Session>> sessions;
    GetUserSessions(user_num, sessions);
    for (const auto& session : sessions) {
      session->Rollback();
      // Two statements where Oracle runs one block: the package state is no transaction's.
      ResetPackageState(*session);
      RegisterInDocuments(*session, user_id);
    }
    refreshed = true;
    return true;
  } catch (const std::exception& e) {
    LogFailure("RefreshPackages()", e);
    return false;
  }
}

std::shared_ptr<db::Session> TOSCM::ServiceSession(int conn_id) {
  const TSConnect* service = FindService(conn_id);
  return service == nullptr ? nullptr : service_sessions_.Lend(*service);
}

bool TOSCM::TestConnection(int conn_id) { return ServiceSession(conn_id) != nullptr; }

void TOSCM::EndStuckBackend(int conn_id, int backend) {
  const std::shared_ptr<db::Session> guard = GuardSession(conn_id);
  EndStuckBackendThrough(guard != nullptr && guard->Connected() ? guard.get() : nullptr, backend, "OSCM");
}

std::shared_ptr<db::Session> TOSCM::GuardSession(int conn_id) {
  const TSConnect* service = FindService(conn_id);
  return service == nullptr ? nullptr : guard_sessions_.Lend(*service);
}

int TOSCM::FindConnectionByDescr(const std::string& descr) {
  for (const TSConnect& service : services_) {
    if (service.Descr == descr) return service.Index;
  }
  return -2;
}

int TOSCM::MainConnectionId() {
  for (const TSConnect& service : services_) {
    if (service.UserName == user_name_ && service.ServiceName == service_name_) return service.Index;
  }
  return -2;
}

int TOSCM::GetUserConnection(int user_num, int choice) {
  try {
    std::lock_guard lock(mutex_);
    std::vector<int>& records = connections_[user_num];
    for (const int conn_id : records) {
      if (choice <= 0 || conn_id == choice) return conn_id;
    }
    int conn_id = choice;
    if (choice == -1) {
      for (const TSConnect& service : services_) {
        if (service.UserName == user_name_ && service.ServiceName == service_name_) {
          conn_id = service.Index;  // the last one that matches
        }
      }
    }
    records.push_back(conn_id);
    return conn_id;
  } catch (const std::exception& e) {
    LogFailure("GetUserConnection()", e);
    return -1;
  }
}

void TOSCM::FreeAll() {
  try {
    std::vector<Control> all;
    {
      std::lock_guard lock(mutex_);
      all = sessions_.TakeAll();
    }
    Destroy(all);
    service_sessions_.Clear();
    guard_sessions_.Clear();
  } catch (const std::exception& e) {
    LogFailure("Destroy()", e);
  }
}

void TOSCM::SetMainSid(int sid) { main_sid_ = sid; }
int TOSCM::MainSid() const { return main_sid_; }

}  // namespace talvex::core
