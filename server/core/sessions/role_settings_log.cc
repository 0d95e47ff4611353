#include "server/core/sessions/role_settings_log.h"

#include <string>

#include "platform/db/session.h"
#include "server/core/log/log_file.h"

namespace talvex::core {

void LogClearedRoleSettings() {
  db::Session::SetRoleSettingsReport([](const std::string& role, const std::string& settings) {
    LogMessage("Роль " + role + " хранила свои настройки (" + settings +
                   "): они сброшены, сессия открыта заново",
               '!');
  });
}

}  // namespace talvex::core
