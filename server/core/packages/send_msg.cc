#include "server/core/packages/send_msg.h"

namespace talvex::core {

namespace {

using db::otFloat;
using db::otString;

const PackageDecl kPackage{"SEND_MSG", false};

const PackageRoutine kSendmailSms = kPackage.Function(
    "SENDMAIL_SMS", otFloat,
    {In("SENDER$", otFloat), CallerObject("RECIPIENTS$", "T_NUMBER_LIST"), In("SUBJECT$", otString),
     In("MESSAGE$", otString), In("SPECIAL$", otString)});

}  // namespace

int TSendMsg::SendmailSms(double sender, db::ObjectValue& recipients, const std::string& subject,
                          const std::string& message, const std::string& special) {
  return static_cast<int>(
      Call(kSendmailSms, {sender, recipients, subject, message, special}).result.AsInteger());
}

std::vector<const PackageRoutine*> TSendMsg::Routines() { return {&kSendmailSms}; }

}  // namespace talvex::core
