// The work modules open to a contact: the entries of 'Contact_WS' in contacts_ws, which the
// client names by their codes.
#include "platform/db/query.h"
#include "platform/db/statement_set.h"
#include "server/core/tables/any_array.h"
#include "server/directory/packed_input.h"
#include "server/directory/user_manager.h"
#include "server/directory/user_manager_steps.h"

namespace talvex::directory {
namespace {

using db::otInteger;

// The listing turns each stored value_id back into its 'Contact_WS' code and reports a NULL
// autorun as 0. The insert goes the other way, looking up the value_id for the client's code.
const db::StatementSet kWorkModules("contact work modules", {
    {"GetContactWSList",
     "select get_vocab_code_by_valueid(get_vocab_id('Contact_WS'), value_id) as ws_code,"
     "       coalesce(autorun, 0) as autorun"
     "  from contacts_ws where ct_item_id = :CT_ITEM_ID",
     {{"CT_ITEM_ID", otInteger}}},
    {"DeleteContactWSList",
     "delete from contacts_ws where ct_item_id = :CT_ITEM_ID",
     {{"CT_ITEM_ID", otInteger}}},
    // An unknown code finds no entry: the NULL it gives is refused.
    {"InsertContactWS",
     "insert into contacts_ws (ct_item_id, value_id, autorun)"
     " values (:CT_ITEM_ID, get_vocab_valueid_by_code(get_vocab_id('Contact_WS'), :WS_CODE),"
     " :AUTORUN)",
     {{"CT_ITEM_ID", otInteger}, {"WS_CODE", otInteger}, {"AUTORUN", otInteger}}},
});

}  // namespace

using namespace contacts;

// The two integer columns are the work module code and its autorun flag.
int32_t TUserManager::GetContactWSList(int32_t ct_item_id, Variant& list) {
  return Read(registration_,
              "SQL Ошибка при получении списка кодов раброчих модулей доступных польователю : ",
              [&](db::Session& session) {
                db::Query q(&session);
                kWorkModules.Define(q, "GetContactWSList");
                q.SetVariable("CT_ITEM_ID", ct_item_id);
                return ListOrNotFound(q, {core::akInteger, core::akInteger}, list);
              });
}

// This replaces the contact's whole set. Every existing entry is deleted, then one row is inserted
// per packed row (code in column 0, autorun in column 1). An empty list therefore leaves the
// contact with no entries once committed.
int32_t TUserManager::UpdateContactWSList(int32_t ct_item_id, const Variant& list) {
  // One commit after the last row: a failing row takes the deletion back with it.
  return Write(registration_,
               "SQL Ошибка при обновлении списка кодов раброчих модулей доступных польователю : ",
               [&](db::Session& session) {
                 const PackedInput input(list);
                 db::Query remove(&session);
                 kWorkModules.Define(remove, "DeleteContactWSList");
                 remove.SetVariable("CT_ITEM_ID", ct_item_id);
                 // The deletion runs first on the same session, so until the commit it is pending
                 // together with the inserts that follow.
                 remove.Execute();
                 // The insert is defined once and CT_ITEM_ID is bound once. Each loop pass rebinds
                 // only the code and autorun before executing again.
                 db::Query insert(&session);
                 kWorkModules.Define(insert, "InsertContactWS");
                 insert.SetVariable("CT_ITEM_ID", ct_item_id);
                 for (int32_t row = 0; row < input.Count(); ++row) {
                   insert.SetVariable("WS_CODE", input.Integer(row, 0));
                   insert.SetVariable("AUTORUN", input.Integer(row, 1));
                   insert.Execute();
                 }
               });
}

}  // namespace talvex::directory
