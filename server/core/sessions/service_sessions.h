#pragma once
// ServiceSessions: the session manager's own sessions on each service, outside the clients'
// sessions, logged on with the service's own logon (they authenticate logins and answer the
// service test) or with its guard's (the privileged steps). A few are kept per service,
// each lent to one caller at a time and taken back when the caller drops it, so that logins
// coming together authenticate side by side instead of queueing on one backend; a new one is
// logged on only while every kept one is lent (up to the limit, then the caller waits). Every
// loan probes its session first and revives it when its backend went away.
//
// Threads: Lend is safe from any thread; a lent session may be dropped on any thread, also
// after this object has gone.
#include <cstddef>
#include <memory>

#include "platform/db/session.h"
#include "server/core/sessions/service_logon.h"
#include "server/core/settings/settings.h"

namespace talvex::core {

class ServiceSessions {
 public:
  ServiceSessions(std::size_t per_service, ServiceLogon logon);
  ~ServiceSessions();
  ServiceSessions(const ServiceSessions&) = delete;
  ServiceSessions& operator=(const ServiceSessions&) = delete;

  // A session on the service, thread-safe, rolled back when it logs off, lent until the
  // pointer is dropped; nullptr, with a log line, when the service cannot be logged on to.
  std::shared_ptr<db::Session> Lend(const TSConnect& service);
  // Logs off the sessions not lent now (those lent come back and are kept).
  void Clear();

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace talvex::core
