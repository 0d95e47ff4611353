#include "server/kernel/new_mail.h"

#include "platform/db/query.h"
#include "platform/db/statement_set.h"

namespace talvex::kernel {
namespace {

using db::otInteger;

// The user's unread events come from their own index (doc_events_unsettled), and each looks up
// its document by its key in a scalar subquery, which the planner runs per event: as a join,
// the planner, which takes the unread share of a mailbox for much more than it is, read every
// document instead. An event without its document counts as a task does: not at all.
const db::StatementSet kNewMail("new mail", {
    {"CountNewMail",
     "select count(*) cnt from doc_events de"
     " where de.event_user = :EVENT_USER and de.doceventkind_id = :DOCEVENTKIND_ID"
     " and de.history = 0 and de.settled = 0"
     " and (select NVL(dt.special, 'SMS') not like '*%' from documents_tree dt"
     " where dt.document_id = de.document_id)",
     {{"EVENT_USER", otInteger}, {"DOCEVENTKIND_ID", otInteger}}},
});

}  // namespace

int32_t CountNewMail(db::Session& session, int32_t user, int32_t event_kind) {
  db::Query count(&session);
  kNewMail.Define(count, "CountNewMail");
  count.SetVariable("EVENT_USER", user);
  count.SetVariable("DOCEVENTKIND_ID", event_kind);
  count.Execute();
  return static_cast<int32_t>(count.Field("CNT").AsInteger());
}

}  // namespace talvex::kernel
