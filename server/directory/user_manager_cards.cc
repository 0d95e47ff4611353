// Contact cards, their deletion, and the users of a role. Login, role, Windows logon and
// password are written, and contacts deleted, by the schema's guards on a guard session of the
// client's service, naming the caller from the users registry: what it may write depends on
// its card as stored (the administrators' role writes any card; any other caller only its own,
// with the role and login stored on it, its names and password its own to change), and only
// the administrators delete.
#include <optional>
#include <stdexcept>

#include "platform/db/query.h"
#include "platform/db/statement_set.h"
#include "server/core/sessions/guard_step.h"
#include "server/core/tables/any_array.h"
#include "server/core/tables/query_table.h"
#include "server/directory/packed_input.h"
#include "server/directory/user_manager.h"
#include "server/directory/user_manager_steps.h"

namespace talvex::directory {
namespace {

using db::otDate;
using db::otInteger;
using db::otString;

// UpdateContact's role meaning "not a user".
constexpr int32_t kNoRole = -1;

const db::StatementSet kCards("contact cards", {
    // The password is never read: the card goes out with its cell empty.
    {"GetContactInfo",
     "select c.first_name, c.middle_name, c.last_name, c.sex, c.birthday, c.login,"
     "       cast(null as text) as password, c.user_role, ct.notes, c.winlogon, c.winuser,"
     "       c.windomain"
     "  from clients_tree ct left join contacts c on c.ct_item_id = ct.ct_item_id"
     " where ct.ct_item_id = :CT_ITEM_ID and ct.item_kind = 3 and ct.was_deleted = 0",
     {{"CT_ITEM_ID", otInteger}}},
    {"GetUserRoleList",
     "select ct_item_id, get_contact_fullname(ct_item_id) cdescr from contacts"
     " where user_role = :ROLE_ID",
     {{"ROLE_ID", otInteger}}},
});

// The schema's guards, on a guard session: the caller is the registered user as the users
// registry knows it, and each checks what its card allows.
const db::StatementSet kGuardedCards("guarded contact cards", {
    {"UpdateContact",
     "select write_contact_card(:CALLER, :CT_ITEM_ID, :FIRST_NAME, :MIDDLE_NAME, :LAST_NAME,"
     " :SEX, :BIRTHDAY, :LOGIN, :USER_ROLE, :WINLOGON, :WINUSER, :WINDOMAIN, :PASSWORD,"
     " :KEEP_PASSWORD = 1)",
     {{"CALLER", otInteger},     {"CT_ITEM_ID", otInteger}, {"FIRST_NAME", otString},
      {"MIDDLE_NAME", otString}, {"LAST_NAME", otString},   {"SEX", otInteger},
      {"BIRTHDAY", otDate},      {"LOGIN", otString},       {"USER_ROLE", otInteger},
      {"WINLOGON", otInteger},   {"WINUSER", otString},     {"WINDOMAIN", otString},
      {"PASSWORD", otString},    {"KEEP_PASSWORD", otInteger}}},
    {"DeleteContact", "select delete_contact(:CALLER, :CT_ITEM_ID)",
     {{"CALLER", otInteger}, {"CT_ITEM_ID", otInteger}}},
});

// Runs step on a guard session of the client's service (core::OnGuardSession).
template <class Step>
auto OnClientGuard(const registration::ClientRegistration& client, Step&& step) {
  core::TOSCM* sessions = core::OSCM();
  if (sessions == nullptr) throw std::runtime_error(core::kNoGuardSession);
  return core::OnGuardSession(*sessions, client.connection_id(), std::forward<Step>(step));
}

// The role a card's row asks for: none for an empty cell.
std::optional<int32_t> RowRole(const PackedInput& input) {
  const Variant cell = input.Cell(0, 7);
  if (cell.IsEmpty() || cell.IsNull()) return std::nullopt;
  return cell.ToInt32();
}

// DeleteContact's failure: the server log's text, and the client's (no colon).
constexpr char kDeleteFailure[] = "SQL Ошибка при удалении записи из таблицы контактов : ";
constexpr char kDeleteMessage[] = "SQL Ошибка при удалении записи из таблицы контактов ";

}  // namespace

using namespace contacts;

int32_t TUserManager::GetContactInfo(int32_t ct_item_id, Variant& list) {
  return Read(registration_,
              "SQL Ошибка при получении информации о контакте : ", [&](db::Session& session) {
                db::Query q(&session);
                kCards.Define(q, "GetContactInfo");
                q.SetVariable("CT_ITEM_ID", ct_item_id);
                return ListOrNotFound(
                    q,
                    {core::akString, core::akString, core::akString, core::akByte, core::akDateTime,
                     core::akString, core::akString, core::akInteger, core::akString,
                     core::akInteger, core::akString, core::akString},
                    list);
              });
}

int32_t TUserManager::UpdateContact(int32_t ct_item_id, const Variant& list) {
  return Write(registration_,
               "SQL Ошибка при изменении записи в таблице контактов : ", [&](db::Session&) {
                 const PackedInput input(list);
                 const std::optional<int32_t> role = RowRole(input);
                 const bool not_a_user = role == kNoRole;
                 const std::string password = VarToStr(input.Cell(0, 6));
                 const bool keep_password = password.empty() && !not_a_user;
                 OnClientGuard(registration_, [&](db::Session& guard) {
                   db::Query q(&guard);
                   kGuardedCards.Define(q, "UpdateContact");
                   q.SetVariable("CALLER", registration_.user_id());
                   q.SetVariable("KEEP_PASSWORD", keep_password ? 1 : 0);
                   q.SetVariable("CT_ITEM_ID", ct_item_id);
                   q.SetVariable("FIRST_NAME", input.Text(0, 0));
                   q.SetVariable("MIDDLE_NAME", input.Text(0, 1));
                   q.SetVariable("LAST_NAME", input.Text(0, 2));
                   q.SetVariable("SEX", input.Integer(0, 3));
                   q.SetVariable("BIRTHDAY", input.Date(0, 4));
                   if (not_a_user) {
                     q.SetVariable("USER_ROLE", db::Value());
                     q.SetVariable("LOGIN", db::Value());
                     q.SetVariable("PASSWORD", db::Value());
                   } else {
                     q.SetVariable("USER_ROLE", input.Integer(0, 7));
                     q.SetVariable("LOGIN", input.Text(0, 5));
                     q.SetVariable("PASSWORD", password);
                   }
                   q.SetVariable("WINLOGON", input.Integer(0, 8));
                   q.SetVariable("WINUSER", input.Text(0, 9));
                   q.SetVariable("WINDOMAIN", input.Text(0, 10));
                   q.Execute();
                 });
               });
}

int32_t TUserManager::DeleteContact(int32_t ct_item_id, std::string& emsg) {
  std::string error;
  const int32_t result = Write(
      registration_, kDeleteFailure,
      [&](db::Session&) {
        // The deletion, folders and all, is done on the guard session: the client's session
        // stays registered as the client (MASTER there would make its later calls MASTER's).
        OnClientGuard(registration_, [&](db::Session& guard) {
          db::Query q(&guard);
          kGuardedCards.Define(q, "DeleteContact");
          q.SetVariable("CALLER", registration_.user_id());
          q.SetVariable("CT_ITEM_ID", ct_item_id);
          q.Execute();
        });
      },
      &error);
  if (result == kFailed) emsg = kDeleteMessage + error;
  return result;
}

int32_t TUserManager::GetUserRoleList(int32_t role_id, Variant& list) {
  return Read(
      registration_, "SQL Ошибка при получении списка полбзователей для данной роли : ",
      [&](db::Session& session) {
        db::Query q(&session);
        kCards.Define(q, "GetUserRoleList");
        q.SetVariable("ROLE_ID", role_id);
        Variant rows;
        const int32_t count = core::QueryToAnyArray(q, {core::akInteger, core::akString}, rows);
        if (count > 0) list = std::move(rows);
        return count;
      });
}

}  // namespace talvex::directory
