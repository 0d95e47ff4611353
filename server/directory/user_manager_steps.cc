/*
 * Logs an operation's failure text and exception message to the server log, answering kFailed.
 */
#include "server/directory/user_manager_steps.h"

#include "server/core/log/log_file.h"

namespace talvex::directory::contacts {

int32_t Failed(const char* failure, const std::exception& e) {
  core::LogMessage(std::string(failure) + e.what(), '?');
  return kFailed;
}

}  // namespace talvex::directory::contacts
