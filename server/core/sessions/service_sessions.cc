#include "server/core/sessions/service_sessions.h"

#include <condition_variable>
#include <exception>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "server/core/log/log_file.h"

namespace talvex::core {

struct ServiceSessions::State {
  struct Pool {
    std::vector<std::unique_ptr<db::Session>> kept;  // free to lend, the last kept first
    std::size_t lent = 0;
  };
  State(std::size_t most, ServiceLogon how) : per_service(most), logon(how) {}

  const std::size_t per_service;
  const ServiceLogon logon;
  std::mutex mutex;
  std::condition_variable returned;
  std::map<int, Pool> pools;  // GUARDED_BY(mutex), by the service's Index

  // Takes a session back (a failed one goes) and lets a waiting caller on.
  void TakeBack(int index, std::unique_ptr<db::Session> session) {
    {
      std::lock_guard lock(mutex);
      Pool& pool = pools[index];
      --pool.lent;
      if (session != nullptr && session->Connected()) pool.kept.push_back(std::move(session));
    }
    returned.notify_one();
  }
};

ServiceSessions::ServiceSessions(std::size_t per_service, ServiceLogon logon)
    : state_(std::make_shared<State>(per_service < 1 ? 1 : per_service, logon)) {}

ServiceSessions::~ServiceSessions() = default;

std::shared_ptr<db::Session> ServiceSessions::Lend(const TSConnect& service) {
  std::unique_ptr<db::Session> session;
  {
    std::unique_lock lock(state_->mutex);
    State::Pool& pool = state_->pools[service.Index];
    state_->returned.wait(lock, [&] { return !pool.kept.empty() || pool.lent < state_->per_service; });
    if (!pool.kept.empty()) {
      session = std::move(pool.kept.back());
      pool.kept.pop_back();
    }
    ++pool.lent;
  }
  try {
    if (session == nullptr) {
      session = std::make_unique<db::Session>();
      session->SetThreadSafe(true);
      session->SetRollbackOnDisconnect(true);
      LogOnTo(*session, service, state_->logon);
    } else if (session->CheckConnection(true) == db::ccError) {
      session->LogOn();  // for the reason in the log line
    }
  } catch (const std::exception& e) {
    LogMessage(std::string(state_->logon == ServiceLogon::kGuard ? "Привилегированное подключение"
                                                                 : "Проверка подключения") +
                   " : Error during Logon() : " + e.what(),
               '?');
    state_->TakeBack(service.Index, nullptr);
    return nullptr;
  }
  std::shared_ptr<State> state = state_;
  const int index = service.Index;
  return std::shared_ptr<db::Session>(session.release(), [state, index](db::Session* lent) {
    state->TakeBack(index, std::unique_ptr<db::Session>(lent));
  });
}

void ServiceSessions::Clear() {
  std::vector<std::unique_ptr<db::Session>> going;
  {
    std::lock_guard lock(state_->mutex);
    for (auto& [index, pool] : state_->pools) {
      for (auto& session : pool.kept) going.push_back(std::move(session));
      pool.kept.clear();
    }
  }
  // The sessions log off here, outside the lock.
}

}  // namespace talvex::core
