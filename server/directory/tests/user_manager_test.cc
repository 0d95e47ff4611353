// The user manager over IIOP, as a client calls it through TUserManagerStub: the contacts
// tree, cards, deletion, e-mail addresses, work modules and the users of a role, against the
// kernel's test server and its database; what a caller of an ordinary role may write. The
// administrator's documents object (docs_) shows what a deletion leaves on the client.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include "platform/orb/errors.h"
#include "platform/orb/operation.h"
#include "server/core/tables/any_array.h"
#include "server/directory/tests/documents_client.h"

namespace talvex::directory::testing {
namespace {

using core::akByte;
using core::akDateTime;
using core::akInteger;
using core::akString;
using remote::IUserManager;

// These are the results the user manager answers: 0 for success, -201 for a failed operation, and
// -202 for nothing found and for any call before registration.
constexpr int32_t kOk = 0;
constexpr int32_t kFailed = -201;
constexpr int32_t kNotFound = -202;
// This role has no administrator rights; it shows as 848 in the stored card and in
// GetContactInfo's row.
constexpr int32_t kOrdinaryRole = 848;
// The refusal of the schema's card writes and deletion (write_contact_card, delete_contact).
constexpr char kNoRights[] = "ORA-20042: нет прав на изменение чужой учётной записи";
constexpr char kUpdateFailure[] = "SQL Ошибка при изменении записи в таблице контактов : ";
// The log line puts " : " before the database text, while DeleteContact's emsg puts a single space
// there, so this text ends without either.
constexpr char kDeleteFailure[] = "SQL Ошибка при удалении записи из таблицы контактов";

// A card as the client's card editor sends it (row 0 of UpdateContact's list).
struct Card {
  std::string first = "Иван";
  std::string middle = "Петрович";
  std::string last = "Сидоров";
  int32_t sex = 1;
  double birthday = 0;  // a TDateTime serial; 0 for none
  std::string login{};
  std::string password{};
  int32_t role = -1;  // -1: not a user
  int32_t winlogon = 0;
  std::string winuser{};
  std::string windomain{};
};

Variant CardList(const Card& c) {
  // The function packs eleven typed columns into one row, in the order UpdateContact reads them;
  // the birthday serial goes as a date variant and sex as a byte.
  return Table({akString, akString, akString, akByte, akDateTime, akString, akString, akInteger,
                akInteger, akString, akString},
               {{c.first, c.middle, c.last, c.sex, Variant::Date(c.birthday), c.login, c.password,
                 c.role, c.winlogon, c.winuser, c.windomain}});
}

Variant MailList(const std::string& email, int32_t def_email, const std::string& pop3) {
  // The function makes one row: the address, the default flag as a byte, and the POP3 server.
  return Table({akString, akByte, akString}, {{email, def_email, pop3}});
}

Variant ModulesList(const std::vector<std::vector<core::AnyArrayArg>>& rows) {
  // Each row is a module code and an autorun flag. The code is the vocab code and is stored as its
  // value id, so 43 becomes 4301.
  return Table({akInteger, akInteger}, rows);
}

class UserManagerTest : public DocumentsTest {
 protected:
  // A new item under `parent`; its id.
  int32_t Insert(int32_t parent, int32_t kind, const std::string& display) {
    int32_t id = 0;
    // The result starts at 1, not kOk, so an untouched result fails the check; the new item's id
    // comes back through id.
    int32_t result = 1;
    admin_.users->Call<&IUserManager::InsertContact>(parent, kind, display, id, result);
    EXPECT_EQ(result, kOk) << display;
    return id;
  }
  static int32_t Update(const Client& client, int32_t id, const Card& card) {
    // The helper is static and takes the client, so the same code writes as the administrator or
    // as an ordinary user on that user's own session.
    int32_t result = 1;
    client.users->Call<&IUserManager::UpdateContact>(id, CardList(card), result);
    return result;
  }
  // A contact with its card (a user when the card has a role); its id.
  int32_t NewContact(int32_t parent, const Card& card) {
    // The item is made as kind 3 and named by the last name. The administrator then writes the
    // card, which makes the contact a user when its role is not -1.
    const int32_t id = Insert(parent, 3, card.last);
    EXPECT_EQ(Update(admin_, id, card), kOk);
    return id;
  }
  std::vector<std::string> Level(int32_t parent, int32_t& result) {
    Variant list;
    // Rows read "id|kind|name|children|login", and an empty level answers -202, as the tests below
    // show.
    admin_.users->Call<&IUserManager::GetClientsTreeLevel>(parent, list, result);
    return Rows(list);
  }
  int32_t Delete(int32_t id, std::string& emsg) {
    int32_t result = 1;
    // emsg receives the failure text, and it comes back empty on success.
    admin_.users->Call<&IUserManager::DeleteContact>(id, emsg, result);
    return result;
  }
  // A column of the contact's stored card as text, "<null>" for NULL, "<none>" without a card;
  // "password" in it stands for the stored password, kept apart from the card.
  static std::string Stored(const std::string& column, int32_t id) {
    const std::string value = std::regex_replace(
        column, std::regex(R"(\bpassword\b)"),
        "(select p.password from contacts_passwords p where p.ct_item_id = c.ct_item_id)");
    return Run("select coalesce((select coalesce(" + value +
               "::text, '<null>') from contacts c where ct_item_id = " + std::to_string(id) +
               "), '<none>')");
  }
  // A current event of some document meant for the contact.
  static void AddCurrentEvent(int32_t contact) {
    // The event has kind 3853, is on document 1 and has history 0. The deletion tests use such an
    // event to make a contact be kept rather than deleted.
    Run("insert into doc_events (doceventkind_id, document_id, event_user, history)"
        " values (3853, 1, " +
        std::to_string(contact) + ", 0)");
  }
  // The client's registration in DOCUMENTS on its session, as "user:regime".
  std::string Registration(const Client& client) {
    // The registration lives on the client's session, so it is read there by raising an
    // application error whose message carries it; Pending returns that error's text.
    const std::string error =
        Pending(client,
                "select raise_application_error(-20001, documents.registered_user_id() || ':' ||"
                " documents.register_regime())");
    // 11 is the length of "ORA-20001: ", and the value runs to the first newline, space or '('
    // after it. Without the marker, the whole text is returned so that the failing check shows it.
    const std::size_t at = error.find("ORA-20001: ");
    return at == std::string::npos
               ? error
               : error.substr(at + 11, error.find_first_of("\n (", at + 11) - at - 11);
  }
};

TEST_F(UserManagerTest, EveryOperationAnswers202BeforeRegistration) {
  // This user manager object has never registered, so every operation must answer -202.
  const std::unique_ptr<remote::TUserManagerStub> users = NewUserManager();
  const std::string display = Unique("Незарегистрированный ");
  Variant list;
  std::string emsg;
  int32_t id = 0;
  int32_t r = 0;
  const Variant card = CardList(Card{});
  // The arguments are neutral, and the same one-row card serves every list parameter, since
  // nothing should be read.
  const std::vector<std::pair<const char*, std::function<void()>>> calls = {
      {"GetClientsTreeLevel",
       [&] { users->Call<&IUserManager::GetClientsTreeLevel>(kOrganisation, list, r); }},
      {"InsertContact",
       [&] { users->Call<&IUserManager::InsertContact>(kOrganisation, 3, display, id, r); }},
      {"UpdateContactParent",
       [&] { users->Call<&IUserManager::UpdateContactParent>(kAdminContact, 0, r); }},
      {"DeleteContact", [&] { users->Call<&IUserManager::DeleteContact>(kAdminContact, emsg, r); }},
      {"GetDepartmentInfo",
       [&] { users->Call<&IUserManager::GetDepartmentInfo>(kOrganisation, list, r); }},
      {"GetContactInfo",
       [&] { users->Call<&IUserManager::GetContactInfo>(kAdminContact, list, r); }},
      {"GetContactMailList",
       [&] { users->Call<&IUserManager::GetContactMailList>(kAdminContact, list, r); }},
      {"UpdateDepartment",
       [&] { users->Call<&IUserManager::UpdateDepartment>(kOrganisation, card, r); }},
      {"UpdateContact", [&] { users->Call<&IUserManager::UpdateContact>(kAdminContact, card, r); }},
      {"UpdateContactMail",
       [&] { users->Call<&IUserManager::UpdateContactMail>(1, kAdminContact, card, r); }},
      {"DeleteContactMail",
       [&] { users->Call<&IUserManager::DeleteContactMail>(1, kAdminContact, r); }},
      {"InsertContactMail",
       [&] { users->Call<&IUserManager::InsertContactMail>(kAdminContact, card, id, r); }},
      {"GetClientOwner", [&] { users->Call<&IUserManager::GetClientOwner>(kAdminContact, id, r); }},
      {"GetContactWSList",
       [&] { users->Call<&IUserManager::GetContactWSList>(kAdminContact, list, r); }},
      {"UpdateContactWSList",
       [&] { users->Call<&IUserManager::UpdateContactWSList>(kAdminContact, card, r); }},
      {"GetUserRoleList",
       [&] { users->Call<&IUserManager::GetUserRoleList>(kAdministratorRole, list, r); }},
  };
  for (const auto& [name, call] : calls) {
    // r goes back to 0 before each call, so a -202 left by the previous call cannot pass for the
    // next one.
    r = 0;
    call();
    EXPECT_EQ(r, kNotFound) << name;
  }
  // The outputs stay as they were sent: no list, no id and no message.
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_EQ(id, 0);
  EXPECT_EQ(emsg, "");
  // Nothing was inserted, and the administrator's login is untouched.
  EXPECT_EQ(Run("select count(*) from clients_tree where display = '" + display + "'"), "0");
  EXPECT_EQ(Stored("login", kAdminContact), "admin");
}

// The lists the operations read are packed tables in one byte array: a value of more elements
// fails the call before it runs; one within the cap reaches the operation, which refuses it.
TEST_F(UserManagerTest, AListOf65VariantsIsRefusedBeforeTheOperationRuns) {
  for (const char* name : {"UpdateDepartment", "UpdateContact", "UpdateContactMail",
                           "InsertContactMail", "UpdateContactWSList"}) {
    const orb::Operation* op = orb::FindOperation(remote::UserManagerInterface(), name);
    ASSERT_NE(op, nullptr) << name;
    for (const std::size_t count : {64u, 65u}) {
      std::array<orb::Value, orb::kMaxParams + 1> slots;
      orb::InitSlots(*op, slots.data());
      for (std::size_t k = 0; k < op->param_count; ++k) {
        // Every variant parameter gets a variant array of ones, which is not a packed table.
        if (op->params[k].type == orb::WireType::kVariant) {
          slots[k] = Variant::VariantArray(std::vector<Variant>(count, Variant(int32_t{1})));
        }
      }
      std::string failure;
      std::size_t read = 0;
      try {
        // A marshalling failure comes as an orb::Error thrown by Invoke, and for the 65-element
        // value its text ends with MARSHAL.
        admin_.users->Invoke(*op, slots.data(), read);
      } catch (const orb::Error& e) {
        failure = e.what();
      }
      if (count == 65) {
        EXPECT_TRUE(failure.ends_with("MARSHAL")) << name << ": " << failure;
      } else {
        EXPECT_EQ(failure, "") << name;
        // At 64 elements the call runs, and the operation answers -201 in the result slot at
        // param_count.
        EXPECT_EQ(std::get<int32_t>(slots[op->param_count]), kFailed) << name;
      }
    }
  }
}

// A row shorter than the operation reads is a failure of the operation: -201 and its line.
TEST_F(UserManagerTest, AShortRowOrAnInflatingBombAnswersTheFailureAndItsLine) {
  // The table has one string column, while every one of these operations reads more columns than
  // that.
  const Variant short_row = Table({akString}, {{"x"}});
  // The column types are right, but there is no row.
  const Variant no_row = Table({akString, akInteger}, {});
  // A few hundred bytes that would inflate to a value past the largest table a client sends.
  core::TAnyArray bytes = core::TAnyArray::CreateTyped({akByte}, core::NullAware::kOn);
  // The count is one cell past the cap.
  bytes.SetCount(static_cast<int32_t>(core::kMaxInputCells + 1));
  const Variant bomb = bytes.SaveToVariant(true);
  // The contact is a real one, so any write that got through would land on a real card.
  const int32_t contact = NewContact(kOrganisation, Card{.last = Unique("Короткий ")});
  struct Case {
    const char* operation;
    const char* failure;
    std::function<int32_t(const Variant&)> call;
  };
  const Case cases[] = {
      {"UpdateDepartment", "SQL Ошибка при изменении записи в таблице дерева клиентов : ",
       [&](const Variant& list) {
         int32_t r = 1;
         admin_.users->Call<&IUserManager::UpdateDepartment>(contact, list, r);
         return r;
       }},
      {"UpdateContact", kUpdateFailure,
       [&](const Variant& list) {
         int32_t r = 1;
         admin_.users->Call<&IUserManager::UpdateContact>(contact, list, r);
         return r;
       }},
      {"UpdateContactMail",
       "SQL Ошибка при изменении записи в таблице адресов электронной почты контакта : ",
       [&](const Variant& list) {
         int32_t r = 1;
         admin_.users->Call<&IUserManager::UpdateContactMail>(1, contact, list, r);
         return r;
       }},
      {"InsertContactMail", "SQL Ошибка при добавлении email-адреса контакта : ",
       [&](const Variant& list) {
         int32_t r = 1;
         int32_t mail_id = 0;
         admin_.users->Call<&IUserManager::InsertContactMail>(contact, list, mail_id, r);
         EXPECT_EQ(mail_id, 0);
         return r;
       }},
      {"UpdateContactWSList",
       "SQL Ошибка при обновлении списка кодов раброчих модулей доступных польователю : ",
       [&](const Variant& list) {
         int32_t r = 1;
         admin_.users->Call<&IUserManager::UpdateContactWSList>(contact, list, r);
         return r;
       }},
  };
  for (const Case& c : cases) {
    for (const Variant* list : {&short_row, &no_row, &bomb}) {
      // An empty module list is a valid call for UpdateContactWSList that clears the modules, so
      // no_row is skipped for it.
      if (list == &no_row && std::string(c.operation) == "UpdateContactWSList") continue;
      // LoggedSince counts the log lines after this size that carry the '?' mark and the failure
      // text; each refused list gives exactly one.
      const std::size_t from = server_.LogSize();
      EXPECT_EQ(c.call(*list), kFailed) << c.operation;
      EXPECT_EQ(LoggedSince(from, '?', c.failure), 1u) << c.operation;
    }
  }
  // None of the failed mail calls left an address behind.
  EXPECT_EQ(Run("select count(*) from contacts_mail where ct_item_id = " + std::to_string(contact)),
            "0");
}

// Interface kinds 1, 2 and 3 are stored as 1, 5 and 3; another kind as none, listed nowhere.
// A level reports them as 1, 2, 3, and 4 for a contact with a role, with its children's count.
TEST_F(UserManagerTest, TreeLevelsReportKindsOneToFour) {
  // The department is kind 1, and the items below are its four children.
  const int32_t department = Insert(kOrganisation, 1, Unique("Отдел "));
  const int32_t group = Insert(department, 2, "Группа");
  const int32_t contact = NewContact(department, Card{.last = "Контакт"});
  const std::string login = Unique("user");
  const int32_t user =
      NewContact(department, Card{.last = "Пользователь", .login = login, .role = kOrdinaryRole});
  // Kind 4 lies outside 1 to 3, so the item is stored with no kind.
  const int32_t nothing = Insert(department, 4, "Никакой");

  // In id order: the group (kind 2) is stored as 5, the contact and the user both as 3, and the
  // kind-4 item as NULL, shown as '-'.
  EXPECT_EQ(Run("select string_agg(coalesce(item_kind::text, '-'), ',' order by ct_item_id)"
                " from clients_tree where parent = " +
                std::to_string(department)),
            "5,3,3,-");
  int32_t result = 1;
  // The user's row says 4 because its card has a role, and it ends with the login. The plain
  // contact ends with an empty field, and the kindless item is not listed.
  EXPECT_EQ(Level(department, result),
            (std::vector<std::string>{std::to_string(group) + "|2|Группа|0|",
                                      std::to_string(contact) + "|3|Контакт|0|",
                                      std::to_string(user) + "|4|Пользователь|0|" + login}));
  EXPECT_EQ(result, kOk);
  bool found = false;
  for (const std::string& row : Level(kOrganisation, result)) {
    if (row.starts_with(std::to_string(department) + "|")) {
      found = true;
      EXPECT_TRUE(row.starts_with(std::to_string(department) + "|1|Отдел ")) << row;
      // The department counts 3 children though four items sit under it, because the kindless one
      // is not counted.
      EXPECT_TRUE(row.ends_with("|3|")) << row;
    }
    EXPECT_FALSE(row.starts_with(std::to_string(nothing) + "|")) << row;
  }
  EXPECT_TRUE(found);
  int32_t parent = 0;
  // For the kindless item GetClientOwner answers -202 and leaves parent at 0.
  admin_.users->Call<&IUserManager::GetClientOwner>(nothing, parent, result);
  EXPECT_EQ(result, kNotFound);
  EXPECT_EQ(parent, 0);
}

// A new contact's card is saved where the card operations read it, and the contact gets its
// own top folder, named as it is shown.
TEST_F(UserManagerTest, ANewContactHasACardAndATopFolder) {
  const std::string display = Unique("Новиков ");
  const int32_t id = Insert(kOrganisation, 3, display);
  ASSERT_GT(id, 0);
  // The top folder is a root (parent 0) owned by the contact through usercode, has kind 0 and
  // carries the display text.
  EXPECT_EQ(Run("select docfolder_name || '|' || docfolder_kind from doc_folders_forest"
                " where parent = 0 and usercode = " +
                std::to_string(id)),
            display + "|0");
  Variant list;
  int32_t result = 1;
  admin_.users->Call<&IUserManager::GetContactInfo>(id, list, result);
  EXPECT_EQ(result, kOk);
  // An empty card: names, sex, birthday, login, password, role, notes, Windows logon...
  EXPECT_EQ(Rows(list), std::vector<std::string>{"|||0||||0||0||"});

  const double birthday = 30000;  // 1982-02-18
  const Card card{.first = "Пётр",
                  .middle = "Ильич",
                  .last = "Новиков",
                  .sex = 2,
                  .birthday = birthday,
                  .login = Unique("novikov"),
                  .password = "секрет-1",
                  .role = kOrdinaryRole,
                  .winlogon = 1,
                  .winuser = "pnovikov",
                  .windomain = "CORP"};
  ASSERT_EQ(Update(admin_, id, card), kOk);
  // Notes are not part of the card that UpdateContact writes, so they are set directly in the tree
  // row, where GetContactInfo reads them.
  Run("update clients_tree set notes = 'Заметка' where ct_item_id = " + std::to_string(id));
  list = Variant();
  admin_.users->Call<&IUserManager::GetContactInfo>(id, list, result);
  ASSERT_EQ(result, kOk);
  const core::TAnyArray row = core::TAnyArray::CreateFromVariant(list, true, core::NullAware::kOn);
  ASSERT_EQ(row.Count(), 1);
  // Column 4 gives back the same date serial.
  EXPECT_EQ(row.GetValue(0, 4).ToDate(), birthday);
  // The password field comes back empty; 848 is the role and 1 the Windows logon flag.
  EXPECT_EQ(Rows(list),
            (std::vector<std::string>{"Пётр|Ильич|Новиков|2|" + VarToStr(Variant::Date(birthday)) +
                                      "|" + card.login + "||848|Заметка|1|pnovikov|CORP"}));
  // The password is kept in contacts_passwords, apart from the card.
  EXPECT_EQ(Stored("password", id), "секрет-1");
}

TEST_F(UserManagerTest, AnItemMovesAndTellsItsOwner) {
  const int32_t from = Insert(kOrganisation, 1, Unique("Откуда "));
  const int32_t to = Insert(kOrganisation, 2, Unique("Куда "));
  const int32_t item = NewContact(from, Card{.last = "Переезжающий"});
  int32_t parent = 0;
  int32_t result = 1;
  admin_.users->Call<&IUserManager::GetClientOwner>(item, parent, result);
  EXPECT_EQ(result, kOk);
  EXPECT_EQ(parent, from);
  // The move answers 0, and GetClientOwner then gives the new parent.
  admin_.users->Call<&IUserManager::UpdateContactParent>(item, to, result);
  EXPECT_EQ(result, kOk);
  admin_.users->Call<&IUserManager::GetClientOwner>(item, parent, result);
  EXPECT_EQ(parent, to);
  // The old parent is now empty, and its level answers that with -202.
  EXPECT_EQ(Level(from, result), std::vector<std::string>{});
  EXPECT_EQ(result, kNotFound);
  EXPECT_EQ(Level(to, result).size(), 1u);
}

TEST_F(UserManagerTest, ADepartmentIsReadAndUpdated) {
  const int32_t department = Insert(kOrganisation, 1, Unique("Бухгалтерия "));
  int32_t result = 1;
  // The department's table has two string columns: the new name and a description.
  admin_.users->Call<&IUserManager::UpdateDepartment>(
      department, Table({akString, akString}, {{"Финансы", "Второй этаж"}}), result);
  EXPECT_EQ(result, kOk);
  Variant list;
  admin_.users->Call<&IUserManager::GetDepartmentInfo>(department, list, result);
  EXPECT_EQ(result, kOk);
  EXPECT_EQ(Rows(list), std::vector<std::string>{"Финансы|Второй этаж"});
  list = Variant();
  // An unknown id answers -202 and leaves the list empty.
  admin_.users->Call<&IUserManager::GetDepartmentInfo>(-5, list, result);
  EXPECT_EQ(result, kNotFound);
  EXPECT_TRUE(list.IsEmpty());
}

// The stored password never leaves the server; the card editor sends it back empty, which
// keeps it; role -1 makes the contact no user at all; a new password is the one to log in with.
TEST_F(UserManagerTest, UpdateContactChoosesWhatItWrites) {
  const std::string login = Unique("keeper");
  Card card{.last = "Хранитель", .login = login, .password = "первый-1", .role = kOrdinaryRole};
  const int32_t id = NewContact(kOrganisation, card);
  Variant list;
  int32_t result = 1;
  admin_.users->Call<&IUserManager::GetContactInfo>(id, list, result);
  ASSERT_EQ(result, kOk);
  const core::TAnyArray row = core::TAnyArray::CreateFromVariant(list, true, core::NullAware::kOn);
  // Column 5 is the login; column 6, the password, is sent empty.
  EXPECT_EQ(VarToStr(row.GetValue(0, 5)), login);
  EXPECT_EQ(VarToStr(row.GetValue(0, 6)), "");

  // An empty password keeps the stored one while the rest of the card is written.
  card.password = "";
  card.first = "Пётр";
  ASSERT_EQ(Update(admin_, id, card), kOk);
  EXPECT_EQ(Stored("password", id), "первый-1");
  EXPECT_EQ(Stored("first_name", id), "Пётр");

  card.password = "второй-2";
  ASSERT_EQ(Update(admin_, id, card), kOk);
  EXPECT_EQ(Stored("password", id), "второй-2");
  // The new password logs in and gives a usernum of 0 or more.
  Client self = Connect(login, "второй-2", id);
  EXPECT_GE(self.usernum, 0);
  Disconnect(self);

  // Role -1 turns the contact back into a non-user: its login, password and role all become NULL.
  card.role = -1;
  ASSERT_EQ(Update(admin_, id, card), kOk);
  EXPECT_EQ(Stored("login", id), "<null>");
  EXPECT_EQ(Stored("password", id), "<null>");
  EXPECT_EQ(Stored("user_role", id), "<null>");
}

TEST_F(UserManagerTest, MailAddressesAreAddedChangedAndDeleted) {
  const int32_t id = NewContact(kOrganisation, Card{.last = Unique("Почтовый ")});
  Variant list;
  int32_t result = 1;
  admin_.users->Call<&IUserManager::GetContactMailList>(id, list, result);
  // The contact has no address yet, so the call answers -202.
  EXPECT_EQ(result, kNotFound);
  int32_t mail_id = 0;
  admin_.users->Call<&IUserManager::InsertContactMail>(
      id, MailList("ivan@example.org", 1, "pop.example.org"), mail_id, result);
  ASSERT_EQ(result, kOk);
  ASSERT_GT(mail_id, 0);
  // Committed: the test's own session sees it.
  EXPECT_EQ(
      Run("select email from contacts_mail where contact_mail_id = " + std::to_string(mail_id)),
      "ivan@example.org");
  // The address changes with flag 0 and an empty POP3 server, so the list row reads "id|email|0|".
  admin_.users->Call<&IUserManager::UpdateContactMail>(mail_id, id,
                                                       MailList("petr@example.org", 0, ""), result);
  EXPECT_EQ(result, kOk);
  admin_.users->Call<&IUserManager::GetContactMailList>(id, list, result);
  EXPECT_EQ(result, kOk);
  EXPECT_EQ(Rows(list), std::vector<std::string>{std::to_string(mail_id) + "|petr@example.org|0|"});
  // An address of another contact is not this one's to delete.
  admin_.users->Call<&IUserManager::DeleteContactMail>(mail_id, kAdminContact, result);
  // The call answers 0 even though the address is not kAdminContact's, and the row stays.
  EXPECT_EQ(result, kOk);
  EXPECT_EQ(
      Run("select count(*) from contacts_mail where contact_mail_id = " + std::to_string(mail_id)),
      "1");
  admin_.users->Call<&IUserManager::DeleteContactMail>(mail_id, id, result);
  EXPECT_EQ(result, kOk);
  list = Variant();
  admin_.users->Call<&IUserManager::GetContactMailList>(id, list, result);
  // With the last address gone, the list answers -202.
  EXPECT_EQ(result, kNotFound);
  EXPECT_TRUE(list.IsEmpty());
}

TEST_F(UserManagerTest, WorkModulesAreReplacedInOneTransaction) {
  // The vocab row gives code 43 its value 4301, and "on conflict do nothing" lets the insert run
  // on a database that already has it.
  Run("insert into vocabs (vocab_id, value_id, code, parent, name, value)"
      " values (902, 4301, 43, 0, 'Склад', 'store') on conflict do nothing");
  const int32_t id = NewContact(kOrganisation, Card{.last = Unique("Модульный ")});
  int32_t result = 1;
  // The list holds code 1 with autorun 1 and code 43 with autorun 0.
  admin_.users->Call<&IUserManager::UpdateContactWSList>(id, ModulesList({{1, 1}, {43, 0}}),
                                                         result);
  EXPECT_EQ(result, kOk);
  Variant list;
  admin_.users->Call<&IUserManager::GetContactWSList>(id, list, result);
  EXPECT_EQ(result, kOk);
  std::vector<std::string> rows = Rows(list);
  // The rows are sorted because the order of the answer is not part of what is checked.
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows, (std::vector<std::string>{"1|1", "43|0"}));

  // An unknown code fails the whole replacement: the deletion is undone too.
  const std::size_t from = server_.LogSize();
  // 43 is known and comes with a new flag, while 9999 has no vocab row.
  admin_.users->Call<&IUserManager::UpdateContactWSList>(id, ModulesList({{43, 1}, {9999, 0}}),
                                                         result);
  EXPECT_EQ(result, kFailed);
  EXPECT_EQ(LoggedSince(from, '?',
                        "SQL Ошибка при обновлении списка кодов раброчих модулей доступных "
                        "польователю : "),
            1u);
  // The stored rows are still the first set, with 43's old flag 0, so nothing of the failed call
  // was kept; code 1 is stored as 911.
  EXPECT_EQ(Run("select string_agg(value_id || ':' || coalesce(autorun, 0), ',' order by value_id)"
                " from contacts_ws where ct_item_id = " +
                std::to_string(id)),
            "911:1,4301:0");

  // An empty list clears every module and answers 0, and the module list then answers -202.
  admin_.users->Call<&IUserManager::UpdateContactWSList>(id, ModulesList({}), result);
  EXPECT_EQ(result, kOk);
  list = Variant();
  admin_.users->Call<&IUserManager::GetContactWSList>(id, list, result);
  EXPECT_EQ(result, kNotFound);
  EXPECT_TRUE(list.IsEmpty());
}

TEST_F(UserManagerTest, TheUsersOfARole) {
  // Only this test's user gets this role, so the count is exactly one.
  const int32_t role = 84901;
  const int32_t department = Insert(kOrganisation, 1, Unique("Ролевой "));
  const int32_t user =
      NewContact(department, Card{.last = "Член", .login = Unique("member"), .role = role});
  Variant list;
  int32_t count = -1;
  // The result carries the count, and each row reads "id|full name" with the name as
  // get_contact_fullname gives it.
  admin_.users->Call<&IUserManager::GetUserRoleList>(role, list, count);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(Rows(list), std::vector<std::string>{
                            std::to_string(user) + "|" +
                            Run("select get_contact_fullname(" + std::to_string(user) + ")")});
  list = Variant();
  // A role without users answers 0 rather than -202, together with an empty list.
  admin_.users->Call<&IUserManager::GetUserRoleList>(role + 1, list, count);
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(list.IsEmpty());
}

// A contact without current events goes with its card (its login is free again); one with
// them keeps its item, card and events under a marked login, hidden from its level but still
// counted and still among its role's users.
TEST_F(UserManagerTest, DeleteContactRemovesOrMarks) {
  const int32_t department = Insert(kOrganisation, 1, Unique("Увольняемые "));
  const std::string free_login = Unique("free");
  const int32_t plain = NewContact(
      department, Card{.last = "Без событий", .login = free_login, .role = kOrdinaryRole});
  std::string emsg = "x";
  // emsg was set to "x" first and comes back empty on success.
  EXPECT_EQ(Delete(plain, emsg), kOk);
  EXPECT_EQ(emsg, "");
  EXPECT_EQ(Run("select count(*) from clients_tree where ct_item_id = " + std::to_string(plain)),
            "0");
  // The card went too, so Stored finds no row.
  EXPECT_EQ(Stored("login", plain), "<none>");
  // The freed login can be given to a new user at once.
  NewContact(department, Card{.last = "Преемник", .login = free_login, .role = kOrdinaryRole});

  const int32_t marked_department = Insert(department, 1, "С историей");
  const std::string long_login = "fifteen_chars_1";
  ASSERT_EQ(long_login.size(), 15u);
  const int32_t kept = NewContact(marked_department,
                                  Card{.last = "С событиями", .login = long_login, .role = 84902});
  // A current event makes the deletion keep the contact.
  AddCurrentEvent(kept);
  EXPECT_EQ(Delete(kept, emsg), kOk);
  // The mark "<удален>" (8 characters) goes before the first 12 characters of the login, 20 in
  // all, so "fifteen_chars_1" becomes "<удален>fifteen_char".
  EXPECT_EQ(Stored("login", kept), "<удален>fifteen_char");
  EXPECT_EQ(
      Run("select char_length(login) from contacts where ct_item_id = " + std::to_string(kept)),
      "20");
  int32_t result = 1;
  // The kept contact is hidden from its own level, which answers -202 as if it were empty.
  EXPECT_EQ(Level(marked_department, result), std::vector<std::string>{});
  EXPECT_EQ(result, kNotFound);
  bool counted = false;
  for (const std::string& row : Level(department, result)) {
    // The parent department still counts it as 1 child.
    if (row == std::to_string(marked_department) + "|1|С историей|1|") counted = true;
  }
  EXPECT_TRUE(counted);
  Variant list;
  int32_t count = 0;
  admin_.users->Call<&IUserManager::GetUserRoleList>(84902, list, count);
  // The contact also stays among its role's users.
  EXPECT_EQ(count, 1);
}

// Two users with history whose marked logins come out the same.
TEST_F(UserManagerTest, MarkedLoginsMayCoincide) {
  const int32_t department = Insert(kOrganisation, 1, Unique("Однофамильцы "));
  const std::string stem = "same_twelve1";
  // The stem has 12 characters, exactly what the mark keeps, so "_one" and "_two" are both cut
  // off.
  ASSERT_EQ(stem.size(), 12u);
  const int32_t first =
      NewContact(department, Card{.last = "Первый", .login = stem + "_one", .role = kOrdinaryRole});
  const int32_t second =
      NewContact(department, Card{.last = "Второй", .login = stem + "_two", .role = kOrdinaryRole});
  AddCurrentEvent(first);
  AddCurrentEvent(second);
  std::string emsg;
  EXPECT_EQ(Delete(first, emsg), kOk);
  // The second deletion succeeds though its marked login equals the first one's, so marked logins
  // need not be unique.
  EXPECT_EQ(Delete(second, emsg), kOk) << emsg;
  EXPECT_EQ(Stored("login", first), "<удален>" + stem);
  EXPECT_EQ(Stored("login", second), "<удален>" + stem);
}

// Deleting a contact deletes its folders as MASTER would, on the guard session alone: the
// client's session stays registered as the client, whose documents object still finds the
// client's own folder.
TEST_F(UserManagerTest, DeleteContactDeletesItsFoldersAndLeavesTheClientItself) {
  const int32_t id = NewContact(kOrganisation, Card{.last = Unique("Папочник ")});
  // This is the contact's top folder, made when the contact was inserted.
  const std::string top =
      Run("select docfolder_id from doc_folders_forest where parent = 0"
          " and usercode = " +
          std::to_string(id));
  ASSERT_NE(top, "");
  // A folder nested under the top folder, which the deletion must remove as well.
  Run("insert into doc_folders_forest (parent, docfolder_name, docfolder_kind) values (" + top +
      ", 'Вложенная', 1)");
  // The registration is taken before the deletion, and it starts with the administrator's contact
  // id.
  const std::string before = Registration(admin_);
  EXPECT_TRUE(before.starts_with(std::to_string(kAdminContact) + ":")) << before;
  std::string emsg;
  EXPECT_EQ(Delete(id, emsg), kOk) << emsg;
  // Both the top folder and its child are gone.
  EXPECT_EQ(Run("select count(*) from doc_folders_forest where docfolder_id = " + top +
                " or parent = " + top),
            "0");
  // The user and the regime on the client's session are the same as before, though the deletion
  // removed folders.
  EXPECT_EQ(Registration(admin_), before);
  int32_t folder = 0, children = -1, permissions = -1, result = -5;
  // The client's documents object still finds the top folder whose usercode is the administrator's
  // contact.
  docs_->Call<&remote::IDocuments::GetUserFolder>(folder, children, permissions, result);
  EXPECT_EQ(result, kOk);
  EXPECT_EQ(std::to_string(folder),
            Run("select docfolder_id from doc_folders_forest where parent = 0 and usercode = " +
                std::to_string(kAdminContact)));
}

// Without a MASTER user nothing changes, and the client's pending work is rolled back.
TEST_F(UserManagerTest, DeleteContactWithoutMasterFailsAndChangesNothing) {
  const int32_t id = NewContact(kOrganisation, Card{.last = Unique("Уцелевший ")});
  const std::string before = Registration(admin_);
  // With the login renamed, there is no MASTER user for the deletion to act as.
  Run("update contacts set login = 'NOT_MASTER' where login = 'MASTER'");
  // A change is left pending on the client's session; Pending answers empty when the statement
  // succeeds.
  ASSERT_EQ(Pending(admin_, "update contacts set first_name = 'Несохранённый' where ct_item_id = 1003"), "");
  const std::size_t from = server_.LogSize();
  std::string emsg;
  // The deletion fails with -201. emsg joins the failure text and the database message with a
  // space, and the log line joins them with " : ".
  EXPECT_EQ(Delete(id, emsg), kFailed);
  EXPECT_TRUE(emsg.starts_with(std::string(kDeleteFailure) + " ORA-20010: Нет пользователя MASTER"))
      << emsg;
  EXPECT_EQ(
      LoggedSince(from, '?', std::string(kDeleteFailure) + " : ORA-20010: Нет пользователя MASTER"),
      1u);
  // Committing now would keep the pending change had the failure not rolled it back, and
  // first_name stays NULL, shown as '-'.
  admin_.kernel->Call<&remote::IKernel::Commit>();
  EXPECT_EQ(Run("select coalesce(first_name, '-') from contacts where ct_item_id = 1003"), "-");
  // Contact 1003 holds the MASTER row renamed above, and its login goes back before the remaining
  // checks.
  Run("update contacts set login = 'MASTER' where ct_item_id = 1003");
  // The contact is still in the tree, and the registration is unchanged.
  EXPECT_EQ(Run("select count(*) from clients_tree where ct_item_id = " + std::to_string(id)), "1");
  EXPECT_EQ(Registration(admin_), before);
}

// A failing writer rolls back the client's pending work on the shared session.
TEST_F(UserManagerTest, AFailingWriterRollsBackThePendingWork) {
  const int32_t id = Insert(kOrganisation, 1, Unique("Незавершённый "));
  // Work is left pending on the client's session before the writer fails.
  ASSERT_EQ(Pending(admin_, "update clients_tree set notes = 'в работе' where ct_item_id = " +
                                std::to_string(id)),
            "");
  const std::size_t from = server_.LogSize();
  int32_t mail_id = 0;
  int32_t result = 1;
  // Contact -7 does not exist, so the insert fails in the database with an ORA- error and mail_id
  // stays 0.
  admin_.users->Call<&IUserManager::InsertContactMail>(-7, MailList("a@b.c", 0, ""), mail_id,
                                                       result);
  EXPECT_EQ(result, kFailed);
  EXPECT_EQ(mail_id, 0);
  EXPECT_EQ(LoggedSince(from, '?', "SQL Ошибка при добавлении email-адреса контакта : ORA-"), 1u);
  // After the commit the notes are still NULL, because the failure rolled back the pending update.
  admin_.kernel->Call<&remote::IKernel::Commit>();
  EXPECT_EQ(Run("select coalesce(notes, '<null>') from clients_tree where ct_item_id = " +
                std::to_string(id)),
            "<null>");
}

// A user of an ordinary role writes only its own card, with its stored role and login, and
// deletes nothing; its names and password are its own.
TEST_F(UserManagerTest, AnOrdinaryUserWritesOnlyItsOwnCard) {
  const std::string login = Unique("clerk");
  Card own{.last = "Клерк", .login = login, .password = "clerk-1", .role = kOrdinaryRole};
  const int32_t self_id = NewContact(kOrganisation, own);
  Card other{
      .last = "Сосед", .login = Unique("neighbour"), .password = "n-1", .role = kOrdinaryRole};
  const int32_t other_id = NewContact(kOrganisation, other);
  // The clerk logs in on its own session, so the database checks its rights and not the
  // administrator's.
  Client clerk = Connect(login, "clerk-1", self_id);

  Card other_admin = other;
  other_admin.role = kAdministratorRole;
  Card other_password = other;
  other_password.password = "взлом";
  Card raised = own;
  raised.role = kAdministratorRole;
  Card renamed = own;
  renamed.login = Unique("other");
  Card unset = own;
  unset.role = -1;
  // Each refused change answers -201 and writes one log line of kUpdateFailure followed by
  // kNoRights.
  const std::vector<std::tuple<const char*, int32_t, Card>> refused = {
      {"another contact's role", other_id, other_admin},
      {"another contact's password", other_id, other_password},
      {"its own role raised", self_id, raised},
      {"its own login changed", self_id, renamed},
      {"its own role cleared", self_id, unset},
  };
  for (const auto& [what, id, card] : refused) {
    const std::size_t from = server_.LogSize();
    EXPECT_EQ(Update(clerk, id, card), kFailed) << what;
    EXPECT_EQ(LoggedSince(from, '?', std::string(kUpdateFailure) + kNoRights), 1u) << what;
  }
  // Nothing of the refused changes reached either stored card.
  EXPECT_EQ(Stored("user_role || '/' || password || '/' || login", other_id),
            "848/n-1/" + other.login);
  EXPECT_EQ(Stored("user_role || '/' || password || '/' || login", self_id),
            "848/clerk-1/" + login);

  std::string emsg;
  int32_t result = 1;
  const std::size_t from = server_.LogSize();
  // The clerk may not delete another contact either; emsg and the log line both carry kNoRights,
  // each with its own separator.
  clerk.users->Call<&IUserManager::DeleteContact>(other_id, emsg, result);
  EXPECT_EQ(result, kFailed);
  EXPECT_TRUE(emsg.starts_with(std::string(kDeleteFailure) + " " + kNoRights)) << emsg;
  EXPECT_EQ(LoggedSince(from, '?', std::string(kDeleteFailure) + " : " + kNoRights), 1u);
  EXPECT_EQ(Stored("login", other_id), other.login);

  Card changed = own;
  changed.first = "Василий";
  changed.password = "clerk-2";
  // The clerk's own names and password may change, and its stored role and login stay.
  EXPECT_EQ(Update(clerk, self_id, changed), kOk);
  EXPECT_EQ(Stored("first_name || '/' || password", self_id), "Василий/clerk-2");
  Disconnect(clerk);
  // The new password logs in once the first session has ended.
  Client again = Connect(login, "clerk-2", self_id);
  EXPECT_GE(again.usernum, 0);
  Disconnect(again);
}

}  // namespace
}  // namespace talvex::directory::testing
