#include "server/core/sessions/service_logon.h"

namespace talvex::core {

void LogOnTo(db::Session& session, const TSConnect& service, ServiceLogon logon) {
  if (logon == ServiceLogon::kGuard) {
    session.LogOn(service.GuardUserName, service.GuardPassword, service.ServiceName);
  } else {
    session.LogOn(service.UserName, service.Password, service.ServiceName);
  }
}

}  // namespace talvex::core
