// The user's messages: their count for the status bar, their list, the acknowledgement of one
// and the registry's unread counter. A message is a doc_events row addressed to the user,
// current (history 0) and not settled, whose document is no task (special not '*...').
#include <cstdint>
#include <string>
#include <utility>

#include "platform/db/query.h"
#include "platform/db/statement_set.h"
#include "server/archive/document_events.h"
#include "server/core/tables/query_table.h"
#include "server/core/users/users_registry.h"
#include "server/kernel/kernel.h"
#include "server/kernel/kernel_operation.h"
#include "server/kernel/kernel_status.h"
#include "server/kernel/new_mail.h"

namespace talvex::kernel {
namespace {

using db::otInteger;

const db::StatementSet kMail("mail", {
    // The sent messages (kind 3858), newest first by the sender's event.
    {"WorkList",
     "select su.display sent_userdescr, sde.event_date sent_date, dt.doc_descr, dt.special,"
     "       dt.doc_content_view, de.docevent_id, dt.docformz_id, 0 zero, dt.document_id,"
     "       su.ct_item_id"
     "  from doc_events de"
     "  join doc_events sde on de.previous_event = sde.docevent_id"
     "  join documents_tree dt on dt.document_id = de.document_id"
     "  join clients_tree su on su.ct_item_id = sde.event_user"
     " where de.event_user = :EVENT_USER and de.doceventkind_id = 3858"
     "   and de.history = 0 and de.settled = 0"
     "   and NVL(dt.special, 'SMS') not like '*%'"
     " order by sde.event_date desc, de.docevent_id desc",
     {{"EVENT_USER", otInteger}}},
});

}  // namespace

int32_t TKernel::HasMail(int32_t& mailCnt) {
  mailCnt = 0;
  return RunOperation(*this, "Error during HasMail : ", kSqlError, [&] {
    // The status bar counts the 'received' events.
    mailCnt = CountNewMail(CurrentSession(), FUserId, FStatusReceived);
    return kOk;
  });
}

int32_t TKernel::SubMail() {
  return RunOperation(*this, "Error during SubMail : ", kSqlError, [&] {
    FUsrMgr->ModifyMailCnt(Variant::VariantArray({Variant(FUserId)}), -1);
    return kOk;
  });
}

int32_t TKernel::GetWorkList(Variant& list) {
  return RunOperation(*this, "Error during GetWorkList : ", kSqlError, [&] {
    db::Query q(&CurrentSession());
    kMail.Define(q, "WorkList");
    q.SetVariable("EVENT_USER", FUserId);
    Variant rows;
    if (core::QueryToAnyArray(q, rows) == 0) return kSqlEof;
    list = std::move(rows);
    return kOk;
  });
}

int32_t TKernel::UpdateSettled(int32_t eventid, char settled) {
  return RunOperation(*this, "Error during UpdateSettled : ", kSqlError, [&] {
    db::Session& session = CurrentSession();
    // History NULL: out of the count and the list whatever settled is.
    archive::UpdateEvent(session, eventid, static_cast<int8_t>(settled), db::Value());
    session.Commit();
    return kOk;
  });
}

}  // namespace talvex::kernel
