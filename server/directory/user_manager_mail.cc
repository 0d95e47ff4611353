// A contact's e-mail addresses: list, add, change, delete.
#include "platform/db/query.h"
#include "platform/db/statement_set.h"
#include "server/core/tables/any_array.h"
#include "server/directory/packed_input.h"
#include "server/directory/user_manager.h"
#include "server/directory/user_manager_steps.h"

namespace talvex::directory {
namespace {

using db::otInteger;
using db::otString;

// The contact filter sits in every statement that takes a mail id, so a mail id paired with
// another contact's ct_item_id matches no row in UpdateContactMail or DeleteContactMail.
// InsertContactMail hands the new key back through its returning output variable MAIL_ID.
const db::StatementSet kMail("contact mail", {
    {"GetContactMailList",
     "select contact_mail_id, email, def_email, pop3server from contacts_mail"
     " where ct_item_id = :CT_ITEM_ID order by contact_mail_id",
     {{"CT_ITEM_ID", otInteger}}},
    {"InsertContactMail",
     "insert into contacts_mail (ct_item_id, email, def_email, pop3server)"
     " values (:CT_ITEM_ID, :EMAIL, :DEF_EMAIL, :POP3SERVER)"
     " returning contact_mail_id into :MAIL_ID",
     {{"CT_ITEM_ID", otInteger},
      {"EMAIL", otString},
      {"DEF_EMAIL", otInteger},
      {"POP3SERVER", otString},
      {"MAIL_ID", otInteger}}},
    {"UpdateContactMail",
     "update contacts_mail set email = :EMAIL, def_email = :DEF_EMAIL, pop3server = :POP3SERVER"
     " where contact_mail_id = :MAIL_ID and ct_item_id = :CT_ITEM_ID",
     {{"EMAIL", otString},
      {"DEF_EMAIL", otInteger},
      {"POP3SERVER", otString},
      {"MAIL_ID", otInteger},
      {"CT_ITEM_ID", otInteger}}},
    {"DeleteContactMail",
     "delete contacts_mail where ct_item_id = :CT_ITEM_ID and contact_mail_id = :MAIL_ID",
     {{"CT_ITEM_ID", otInteger}, {"MAIL_ID", otInteger}}},
});

// Row 0 of an address's list: e-mail, default flag, POP3 server.
void BindAddress(db::Query& q, const Variant& list) {
  // Only row 0 of the packed list is read, so any further rows are ignored. Its columns are e-mail
  // (0), default flag (1) and POP3 server (2), which is the listing's column order without the
  // leading contact_mail_id.
  const PackedInput input(list);
  q.SetVariable("EMAIL", input.Text(0, 0));
  q.SetVariable("DEF_EMAIL", input.Integer(0, 1));
  q.SetVariable("POP3SERVER", input.Text(0, 2));
}

}  // namespace

using namespace contacts;

// The column kinds follow the select order: contact_mail_id, email, def_email and pop3server.
// def_email is delivered as a byte. Rows come in contact_mail_id order.
int32_t TUserManager::GetContactMailList(int32_t ct_item_id, Variant& list) {
  return Read(registration_,
              "SQL Ошибка при получении списка email-адресов для текущего контакта : ",
              [&](db::Session& session) {
                db::Query q(&session);
                kMail.Define(q, "GetContactMailList");
                q.SetVariable("CT_ITEM_ID", ct_item_id);
                return ListOrNotFound(
                    q, {core::akInteger, core::akString, core::akByte, core::akString}, list);
              });
}

// The query is declared outside the body so that it outlives Write, which lets MAIL_ID be read
// after the commit. mail_id is left untouched when the client is unregistered or the write fails.
int32_t TUserManager::InsertContactMail(int32_t ct_item_id, const Variant& list, int32_t& mail_id) {
  db::Query q;
  const int32_t result =
      Write(registration_,
            "SQL Ошибка при добавлении email-адреса контакта : ", [&](db::Session& session) {
              // The session is only known inside the body, so the query is attached to it here
              // rather than at construction.
              q.SetSession(&session);
              kMail.Define(q, "InsertContactMail");
              q.SetVariable("CT_ITEM_ID", ct_item_id);
              BindAddress(q, list);
              q.Execute();
            });
  // The new id is read once the address is committed.
  if (result == kOk) mail_id = static_cast<int32_t>(q.GetVariable("MAIL_ID").AsInteger());
  return result;
}

// Both ids are bound so the row changes only if that mail id belongs to ct_item_id. Write commits
// after the statement runs.
int32_t TUserManager::UpdateContactMail(int32_t mail_id, int32_t ct_item_id, const Variant& list) {
  return Write(registration_,
               "SQL Ошибка при изменении записи в таблице адресов электронной почты контакта : ",
               [&](db::Session& session) {
                 db::Query q(&session);
                 kMail.Define(q, "UpdateContactMail");
                 q.SetVariable("MAIL_ID", mail_id);
                 q.SetVariable("CT_ITEM_ID", ct_item_id);
                 BindAddress(q, list);
                 q.Execute();
               });
}

// The delete matches on both ids, so a mail id of another contact removes nothing.
int32_t TUserManager::DeleteContactMail(int32_t mail_id, int32_t ct_item_id) {
  return Write(registration_,
               "SQL Ошибка при удалении записи из таблицы адресов электронной почты контакта : ",
               [&](db::Session& session) {
                 db::Query q(&session);
                 kMail.Define(q, "DeleteContactMail");
                 q.SetVariable("CT_ITEM_ID", ct_item_id);
                 q.SetVariable("MAIL_ID", mail_id);
                 q.Execute();
               });
}

}  // namespace talvex::directory
