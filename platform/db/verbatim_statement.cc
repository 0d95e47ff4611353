#include "platform/db/verbatim_statement.h"

#include "platform/db/session_access.h"

namespace talvex::db {

std::string RunVerbatim(Session& session, const std::string& sql) {
  return internal::SessionAccess::RunVerbatim(session, sql);
}

}  // namespace talvex::db
