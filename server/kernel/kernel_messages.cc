// Short messages to users, the count of the user's unread system messages, and ending a
// client's database session from the administrators' user list.
#include <exception>
#include <stdexcept>
#include <string>

#include "platform/db/object_value.h"
#include "platform/db/query.h"
#include "platform/db/statement_set.h"
#include "platform/db/session.h"
#include "server/core/packages/send_msg.h"
#include "server/core/sessions/guard_step.h"
#include "server/core/sessions/session_manager.h"
#include "server/core/tables/any_array.h"
#include "server/core/users/users_registry.h"
#include "server/kernel/kernel.h"
#include "server/kernel/kernel_status.h"

namespace talvex::kernel {
namespace {

using db::otInteger;

constexpr int32_t kNothingSent = -1;

const db::StatementSet kMessages("messages", {
    // The unsettled received messages of a '*' kind of EVENT_USER (event kind EVENTKIND_ID).
    {"CountNewWork",
     "SELECT count(de.docevent_id) cnt FROM doc_events de, documents_tree dt"
     " WHERE (de.event_user = :EVENT_USER) AND (de.doceventkind_id = :EVENTKIND_ID)"
     " AND (de.history = 0) AND (de.settled = 0) AND (dt.document_id = de.document_id)"
     " AND (NVL(dt.special, 'SMS') like '*%')",
     {{"EVENT_USER", otInteger}, {"EVENTKIND_ID", otInteger}}},
});

// Ends the client's backend USESSION, on a guard session (kill_session's refusals apply).
const db::StatementSet kGuardedMessages("guarded messages", {
    {"KillSession", "select kill_session(:USESSION)", {{"USESSION", otInteger}}},
});

}  // namespace

int32_t TKernel::SendSMS(int32_t xsender, const Variant& recepts, const std::string& subj,
                         const std::string& msg, int32_t adm) {
  if (!Registered()) return kSqlEof;
  int32_t RCode = kNothingSent;
  MarkActivity();
  try {
    // Messages go out in the registered user's name only: a client cannot sign for another.
    if (xsender != FUserId) {
      WriteUserProtocol("SendSMS : отправитель " + std::to_string(xsender) +
                        " заменён на пользователя " + std::to_string(FUserId));
    }
    core::TAnyArray table = core::TAnyArray::CreateFromVariant(recepts, true, core::NullAware::kOn);
    db::ObjectValue recipients(*FSession, "\"T_NUMBER_LIST\"");
    for (int32_t r = 0; r < table.Count(); ++r) {
      recipients.AppendElement(table.GetValue(r, 0).ToInt32());
    }
    if (table.Count() > 0) {
      if (pkgSendMsg == nullptr) throw std::runtime_error("SEND_MSG is not open on this session");
      RCode = pkgSendMsg->SendmailSms(FUserId, recipients, subj, msg, adm != 0 ? "*ADM" : "SMS");
      FSession->Commit();
    }
  } catch (const std::exception& e) {
    WriteUserProtocol(std::string("Ошибка при отправке SMS : ") + e.what());
    RCode = kSqlError;
  }
  return RCode;
}

int32_t TKernel::HasWork(int32_t& mailCnt) {
  mailCnt = 0;
  if (!Registered()) return kSqlEof;
  db::Query q(&CurrentSession());
  try {
    kMessages.Define(q, "CountNewWork");
    q.SetVariable("EVENT_USER", FUserId);
    q.SetVariable("EVENTKIND_ID", FStatusReceived);
    q.Execute();
    mailCnt = static_cast<int32_t>(q.Field("CNT").AsInteger());
    return kOk;
  } catch (const std::exception& e) {
    WriteUserProtocol(std::string("Error during HasWork : ") + e.what());
    return kSqlError;
  }
}

int32_t TKernel::DropUserSession(int32_t usession_id) {
  if (!Registered()) return kSqlEof;
  try {
    // Whose backend it is, the session manager knows from the sessions it opened for each
    // client: only those of this server's clients end here. Another client's is the
    // administrators' to end; anyone may end one of a registration of its own (the same
    // contact). The registry answers both, as the login recorded them.
    if (usession_id == CurrentSession().Sid()) {
      throw std::runtime_error("ORA-00027: cannot kill current session");
    }
    const int owner = Sessions().UserOfBackend(usession_id);
    if (owner < 0) {
      throw std::runtime_error("сессия " + std::to_string(usession_id) +
                               " не является сессией клиента сервера");
    }
    if (UserRoleId() != kAdministratorsRole && FUsrMgr->GetUserId(owner) != FUserId) {
      throw std::runtime_error("сессия " + std::to_string(usession_id) +
                               " не принадлежит пользователю; сессии других пользователей"
                               " завершает только администратор");
    }
    core::OnGuardSession(Sessions(), FSchemaID, [&](db::Session& guard) {
      db::Query q(&guard);
      kGuardedMessages.Define(q, "KillSession");
      q.SetVariable("USESSION", usession_id);
      q.Execute();
    });
    return kOk;
  } catch (const std::exception& e) {
    WriteUserProtocol(std::string(" [удаление сессии пользователя] : ") + e.what());
    return kSqlError;
  }
}

}  // namespace talvex::kernel
