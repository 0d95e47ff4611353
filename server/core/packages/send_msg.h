#pragma once
// TSendMsg: the wrapper of SEND_MSG, messages to contacts. Takes no lock: one thread at a time.
#include <string>
#include <vector>

#include "platform/db/object_value.h"
#include "server/core/packages/package_wrapper.h"

namespace talvex::core {

class TSendMsg : public PackageWrapper {
 public:
  // recipients: the caller's T_NUMBER_LIST of contact ids.
  int SendmailSms(double sender, db::ObjectValue& recipients, const std::string& subject,
                  const std::string& message, const std::string& special);

  static std::vector<const PackageRoutine*> Routines();
};

}  // namespace talvex::core
