#pragma once
// WatchConnection: a watch's own connection to one service's database (the lock watch's on the
// service's logon, the backend watch's on its guard's), used by the watch's thread alone. It is
// logged on at need, at the first look and at the look after a failure; a failure logs it off,
// and the log hears of it once ('?') until a look goes well again, however long the database
// stays away.
#include <exception>
#include <functional>
#include <string>

#include "platform/db/session.h"
#include "server/core/sessions/service_logon.h"
#include "server/core/settings/settings.h"

namespace talvex::core {

class WatchConnection {
 public:
  // `who` heads its log lines ("Блокировки").
  WatchConnection(ServiceLogon logon, std::string who);

  // The session, logged on to `service` (TOSCM::FindService), with `on_log_on` run after each new
  // log-on (what the watch reads once per log-on); nullptr when there is no such service, or
  // when the log-on or `on_log_on` fails: "<who> (<service's Descr>) : <error>" (see Fail).
  db::Session* Ready(const TSConnect* service,
                     const std::function<void(db::Session&, const TSConnect&)>& on_log_on);
  // A look failed: "<who> : <error>" ('?') unless a failure is logged already, and the session
  // logs off, so that the next look logs on again.
  void Fail(const std::exception& e) { Fail(who_ + " : " + e.what()); }
  // A look went well: the next failure is logged again.
  void Succeeded() { failing_ = false; }

 private:
  void Fail(const std::string& line);

  const ServiceLogon logon_;
  const std::string who_;
  db::Session session_;
  bool failing_ = false;  // a failure logged, until a look goes well
};

}  // namespace talvex::core
