// The shape of the document forms object's kind design operations: the registration check,
// the failure steps of their failure tables, the audit rows and the lookups shared with the
// kernel.
#include <exception>
#include <string>

#include "platform/text/format.h"
#include "server/core/log/log_file.h"
#include "server/core/users/users_registry.h"
#include "server/docformz/docformz.h"
#include "server/docformz/docformz_status.h"

namespace talvex::docformz {

int32_t TDocFormz::Operation(const Failure& failure, const std::function<int32_t()>& body) {
  if (!Registered()) return kSqlEof;
  try {
    return body();
  } catch (const std::exception& e) {
    if (failure.rollback) RollbackCurrent();
    const std::string line = failure.message + e.what();
    if (failure.plain) {
      if (core::UsrMgr() != nullptr) core::UsrMgr()->WriteLog(registration_.user_num(), line, ' ');
    } else {
      WriteUserProtocol(line);
    }
    if (failure.server_log) core::LogMessage(line, '?');
    if (failure.error != nullptr) *failure.error = e.what();
    if (failure.handle) HandleSqlError(e.what());
    return kSqlError;
  }
}

TDocFormz::Failure TDocFormz::ErrorDuring(std::string_view format,
                                          std::initializer_list<text::FormatArg> args) {
  return {.message = "Error during " + text::Format(format, args) + " : ",
          .handle = true,
          .plain = true};
}

void TDocFormz::Audit(const std::string& action, int32_t type_id) {
  if (core::UsrMgr() != nullptr) {
    core::UsrMgr()->LogUser(registration_.user_num(), action, -1, MainSession().get(),
                            std::to_string(type_id));
  }
}

int32_t TDocFormz::SharedLookup(const forms::LookupAnswer& answer) {
  if (!answer.failure.empty()) WriteUserProtocol(answer.failure);
  return answer.status;
}

}  // namespace talvex::docformz
