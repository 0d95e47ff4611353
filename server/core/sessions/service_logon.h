#pragma once
// The two logons of a configured service: the server's own (its role's: authentication, the
// service test, the lock watch's look) and the guard's (the privileged steps, and what only the
// guard's role may read).
#include "platform/db/session.h"
#include "server/core/settings/settings.h"

namespace talvex::core {

enum class ServiceLogon { kServer, kGuard };

// Logs `session` on to `service`'s database with that logon; throws as db::Session::LogOn.
void LogOnTo(db::Session& session, const TSConnect& service, ServiceLogon logon);

}  // namespace talvex::core
