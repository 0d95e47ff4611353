#include "server/core/packages/send_msg.h"

namespace talvex::core {

namespace {

using enum BindType;

const PackageDecl kPackage{"SEND_MSG", false};

const PackageRoutine kSendmailSms =
    kPackage.Function("SENDMAIL_SMS", kFloat,
                      {In("SENDER$", kFloat), CallerObject("RECIPIENTS$", "T_NUMBER_LIST"),
                       In("SUBJECT$", kString), In("MESSAGE$", kString), In("SPECIAL$", kString)});

}  // namespace

std::vector<const PackageRoutine*> TSendMsg::Routines() { return {&kSendmailSms}; }

}  // namespace talvex::core
