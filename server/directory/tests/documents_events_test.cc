// The documents object's event chain over IIOP: documents created, sent, forwarded, modified,
// renamed, moved, copied, deleted and brought back, each seen in doc_events and in the lists
// of the archive and the mailboxes; read confirmations; and the recipients and event ids a
// client may not slip past.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/orb/errors.h"
#include "platform/orb/operation.h"
#include "server/core/tables/any_array.h"
#include "server/directory/tests/contacts_fixture.h"
#include "server/directory/tests/documents_client.h"

namespace talvex::directory::testing {
namespace {

using remote::IDocuments;

constexpr int32_t kLetterKind = 39;  // the code of the 'Doc_Kind' entry 'Письмо'
constexpr int32_t kFolder = 39260;   // two subfolders of the administrator's top folder
constexpr int32_t kOtherFolder = 39261;

std::string Id(int32_t id) { return std::to_string(id); }
Variant Ids(std::vector<Variant> ids) { return Variant::VariantArray(std::move(ids)); }

// A document's info: name, description, content type, content, text to index.
Variant FileInfo(const std::string& name) {
  return Variant::VariantArray({name, "Описание " + name, "text/plain",
                                Variant::ByteArray({1, 2, 3}), "Текст " + name});
}

// Field `index` of a list row ("a|b|c").
std::string FieldOf(const std::string& row, int index) {
  std::size_t from = 0;
  for (int i = 0; i < index; ++i) from = row.find('|', from) + 1;
  return row.substr(from, row.find('|', from) - from);
}

// The row of `list` whose field `column` is `value`; "" when none.
std::string RowWith(const Variant& list, int column, int32_t value) {
  for (const std::string& row : Rows(list)) {
    if (FieldOf(row, column) == Id(value)) return row;
  }
  return "";
}

class DocumentsEventsTest : public DocumentsTest {
 protected:
  // Once for both suites of the file.
  static void SetUpTestSuite() {
    static bool made = false;
    if (made) return;
    made = true;
    tree_ = AddContactsTree(39200, &DirectoryTest::Run);
    Run("insert into vocabs (vocab_id, value_id, code, parent, name, value) values"
        " (904, 39250, 39, 0, 'Письмо', 'letter'), (906, 39251, 391, 0, 'TXT', 'text/plain')");
    Run("insert into doc_folders_forest (docfolder_id, parent, docfolder_name) values"
        " (39260, 1002, 'Дела'), (39261, 1002, 'Архив')");
  }

  struct Created {
    int32_t document = 0, event = 0;
  };
  Created Create(const std::string& name, int32_t folder = kFolder) {
    Created c;
    int32_t result = -5;
    docs_->Call<&IDocuments::DocCreate>(folder, 0, kLetterKind, FileInfo(name), c.document,
                                        c.event, result);
    EXPECT_EQ(result, 0) << name;
    return c;
  }
  // The events of a document in id order, each "kind:user:folder:settled:history" (NULL "-").
  static std::string Events(int32_t document) {
    return Run(
        "select string_agg(concat_ws(':', v.name, coalesce(e.event_user::text, '-'),"
        " coalesce(e.docfolder_id::text, '-'), coalesce(e.settled::text, '-'),"
        " coalesce(e.history::text, '-')), ',' order by e.docevent_id)"
        " from doc_events e join vocabs v on v.value_id = e.doceventkind_id"
        " where e.document_id = " + Id(document));
  }
  // One event as "kind:previous event:document".
  static std::string Event(int32_t event) {
    return Run("select concat_ws(':', v.name, coalesce(e.previous_event::text, '-'), e.document_id)"
               " from doc_events e join vocabs v on v.value_id = e.doceventkind_id"
               " where e.docevent_id = " + Id(event));
  }
  static std::string Count(const std::string& table) {
    return Run("select count(*) from " + table);
  }
  Variant Archived(int32_t folder) {
    Variant list;
    int32_t result = -5;
    docs_->Call<&IDocuments::GetArchived>(folder, list, result);
    return list;
  }
  int32_t MailCount(const Client& client) {
    int32_t count = -5;
    server_.Control().Call<&kernel::testing::IKernelControl::MailCount>(client.usernum, count);
    return count;
  }

  static ContactsTree tree_;
};

ContactsTree DocumentsEventsTest::tree_;

TEST_F(DocumentsEventsTest, EveryOperationAnswers202BeforeRegistrationAndWritesNothing) {
  const std::unique_ptr<remote::TDocumentsStub> docs = NewDocuments();
  const Created doc = Create("до регистрации");
  Variant list;
  double date = 0;
  int32_t a = 0, b = 0, c = 0, r = 0;
  const Variant info = FileInfo("x");
  const Variant to = Ids({tree_.first});
  const std::vector<std::pair<const char*, std::function<void()>>> calls = {
      {"GetUsersLevel", [&] { docs->Call<&IDocuments::GetUsersLevel>(1001, list, r); }},
      {"GetFiltredUserlist",
       [&] { docs->Call<&IDocuments::GetFiltredUserlist>(char{1}, 0.0, list, r); }},
      {"GetPermOwnersLevel", [&] { docs->Call<&IDocuments::GetPermOwnersLevel>(1001, list, r); }},
      {"GetFoldersLevel", [&] { docs->Call<&IDocuments::GetFoldersLevel>(-1, -1, list, r); }},
      {"GetUserFolder", [&] { docs->Call<&IDocuments::GetUserFolder>(a, b, c, r); }},
      {"InsertFolder", [&] { docs->Call<&IDocuments::InsertFolder>(kFolder, "x", a, r); }},
      {"UpdateFolder", [&] { docs->Call<&IDocuments::UpdateFolder>(kFolder, "x", r); }},
      {"MoveFolder", [&] { docs->Call<&IDocuments::MoveFolder>(kFolder, kOtherFolder, r); }},
      {"DeleteFolder", [&] { docs->Call<&IDocuments::DeleteFolder>(kFolder, r); }},
      {"GetArchived", [&] { docs->Call<&IDocuments::GetArchived>(kFolder, list, r); }},
      {"GetInbound", [&] { docs->Call<&IDocuments::GetInbound>(date, list, r); }},
      {"GetSent", [&] { docs->Call<&IDocuments::GetSent>(date, list, r); }},
      {"GetDeleted", [&] { docs->Call<&IDocuments::GetDeleted>(list, r); }},
      {"DocCreate",
       [&] { docs->Call<&IDocuments::DocCreate>(kFolder, 0, kLetterKind, info, a, b, r); }},
      {"DocSendNew",
       [&] {
         docs->Call<&IDocuments::DocSendNew>(0, kLetterKind, FileInfo("x"), uint8_t{0}, a, b, r);
       }},
      {"DocSend", [&] { docs->Call<&IDocuments::DocSend>(doc.event, to, uint8_t{0}, uint8_t{0}, a, r); }},
      {"DocModify", [&] { docs->Call<&IDocuments::DocModify>(doc.event, info, r); }},
      {"DocMove", [&] { docs->Call<&IDocuments::DocMove>(doc.event, kOtherFolder, a, r); }},
      {"DocCopy", [&] { docs->Call<&IDocuments::DocCopy>(doc.event, kOtherFolder, uint8_t{1}, a, r); }},
      {"DocDelete", [&] { docs->Call<&IDocuments::DocDelete>(doc.event, r); }},
      {"DocRename", [&] { docs->Call<&IDocuments::DocRename>(doc.event, info, r); }},
      {"DocUndelete", [&] { docs->Call<&IDocuments::DocUndelete>(doc.event, r); }},
      {"DocForward", [&] { docs->Call<&IDocuments::DocForward>(doc.event, to, uint8_t{0}, r); }},
      {"InsertReadConfirmation",
       [&] {
         docs->Call<&IDocuments::InsertReadConfirmation>(
             Variant::VariantArray({1002, "d", Variant(), "t", doc.event}), r);
       }},
  };
  const std::string before = Count("doc_events") + Count("documents_tree") +
                             Count("doc_folders_forest") + Events(doc.document);
  for (const auto& [name, call] : calls) {
    r = 1;
    call();
    EXPECT_EQ(r, -202) << name;
  }
  EXPECT_EQ(Count("doc_events") + Count("documents_tree") + Count("doc_folders_forest") +
                Events(doc.document),
            before);
}

TEST_F(DocumentsEventsTest, ACreatedDocumentListsInItsFolderWithItsKindAndLastEdit) {
  const Created doc = Create("Договор");
  EXPECT_EQ(Events(doc.document), "created:1002:" + Id(kFolder) + ":0:0");
  EXPECT_EQ(Run("select concat_ws('|', parent, doc_name, doc_descr, doc_content_pack)"
                " from documents_tree where document_id = " + Id(doc.document)),
            "0|Договор|Описание Договор|" + Packed("Текст Договор").packed);

  const std::string row = RowWith(Archived(kFolder), 0, doc.event);
  // event, document, kind code and value, name, description, content type; no edit yet;
  // the user; the caller's own bits as a contact (all: the folder is below its own top folder).
  EXPECT_EQ(FieldOf(row, 1), Id(doc.document));
  EXPECT_EQ(FieldOf(row, 2) + "|" + FieldOf(row, 3), "39|letter");
  EXPECT_EQ(FieldOf(row, 4) + "|" + FieldOf(row, 5) + "|" + FieldOf(row, 6),
            "Договор|Описание Договор|text/plain");
  EXPECT_NE(FieldOf(row, 7), "");
  EXPECT_EQ(FieldOf(row, 8), "");
  EXPECT_EQ(FieldOf(row, 9) + "|" + FieldOf(row, 10), "1002|255");
  // The archive query's start and end lines in the client's protocol.
  EXPECT_TRUE(ProtocolHas(admin_, "Start QGetArchived<SELECT>"));
  EXPECT_TRUE(ProtocolHas(admin_, "Fin.Время выполнения(сек.):"));

  // A failing file step answers as InsertFile does and leaves no event behind.
  const std::string events = Count("doc_events");
  int32_t docid = 0, eventid = 0, result = -5;
  docs_->Call<&IDocuments::DocCreate>(kFolder, 0, kLetterKind, Variant::VariantArray({"мало"}),
                                      docid, eventid, result);
  EXPECT_EQ(result, -201);
  EXPECT_TRUE(ProtocolHas(admin_, "Error during InsertFile : "));
  EXPECT_EQ(Count("doc_events"), events);
}

TEST_F(DocumentsEventsTest, TheArchiveListsWhatItsUserMaySeeWithTheBitsOfWhereEachLies) {
  // A folder that takes bit 2 from the caller as a contact.
  Run("insert into doc_folders_forest (docfolder_id, parent, docfolder_name)"
      " values (39262, 1002, 'Закрытые')");
  Run("insert into doc_permissions (docfolder_id, ct_item_id, allow, deny)"
      " values (39262, 1002, 0, 2)");
  const Created plain = Create("Обычный"), hidden = Create("Скрытый"),
                wider = Create("Расширенный"), elsewhere = Create("Вне папки");
  // Own modifiers: reading denied to the caller and to its role; bit 256 allowed.
  Run("insert into doc_permissions (document_id, ct_item_id, allow, deny) values (" +
      Id(hidden.document) + ", 1002, 0, 1), (" + Id(wider.document) + ", 1002, 256, 0)");
  Run("insert into doc_permissions (document_id, userrole_id, allow, deny) select " +
      Id(hidden.document) + ", user_role, 0, 1 from contacts"
      " where ct_item_id = 1002 and user_role is not null");
  // A later current event in the closed folder: the document lies there, yet its event
  // in kFolder still lists.
  Run("insert into doc_events (doceventkind_id, document_id, docfolder_id, event_user)"
      " values (get_doceventkind_id('created'), " + Id(elsewhere.document) + ", 39262, 1002)");

  const Variant list = Archived(kFolder);
  const std::vector<std::pair<Created, std::string>> cases = {
      {plain, "255"}, {hidden, ""}, {wider, "511"}, {elsewhere, "253"}};
  for (const auto& [doc, bits] : cases) {
    const std::string row = RowWith(list, 0, doc.event);
    EXPECT_EQ(row.empty() ? "" : FieldOf(row, 10), bits) << doc.document;
  }
}

TEST_F(DocumentsEventsTest, ModifyAndRenameWriteHistoryEventsAndAnUnknownEventFails) {
  const Created doc = Create("Смета");
  int32_t result = -5;
  docs_->Call<&IDocuments::DocModify>(
      doc.event, Variant::VariantArray({"text/plain", Variant::ByteArray({9}), "Новая смета"}),
      result);
  EXPECT_EQ(result, 0);
  docs_->Call<&IDocuments::DocRename>(doc.event, Variant::VariantArray({"Смета-2", "Уточнённая"}),
                                      result);
  EXPECT_EQ(result, 0);
  // The created event stays current; the edits are history after it.
  const std::string folder = Id(kFolder);
  EXPECT_EQ(Events(doc.document), "created:1002:" + folder + ":0:0,modified:1002:" + folder +
                                      ":0:1,renamed:1002:" + folder + ":0:1");
  EXPECT_EQ(Run("select concat_ws('|', doc_name, doc_descr, encode(doc_content, 'hex'))"
                " from documents_tree where document_id = " + Id(doc.document)),
            "Смета-2|Уточнённая|09");
  EXPECT_NE(FieldOf(RowWith(Archived(kFolder), 0, doc.event), 8), "");  // the last edit

  for (const auto& [name, call] : std::vector<std::pair<std::string, std::function<void()>>>{
           {"DocModify", [&] { docs_->Call<&IDocuments::DocModify>(999999, FileInfo("x"), result); }},
           {"DocRename", [&] { docs_->Call<&IDocuments::DocRename>(999999, FileInfo("x"), result); }},
       }) {
    result = -5;
    call();
    EXPECT_EQ(result, -201) << name;
    EXPECT_TRUE(ProtocolHas(admin_, "Error during " + name + " : событие 999999 не найдено"));
  }
}

TEST_F(DocumentsEventsTest, MoveAndCopyChangeTheDocumentsPlace) {
  const Created doc = Create("Переезд");
  int32_t moved = 0, result = -5;
  docs_->Call<&IDocuments::DocMove>(doc.event, kOtherFolder, moved, result);
  ASSERT_EQ(result, 0);
  EXPECT_EQ(Event(moved), "moved:" + Id(doc.event) + ":" + Id(doc.document));
  EXPECT_EQ(RowWith(Archived(kFolder), 1, doc.document), "");
  EXPECT_NE(RowWith(Archived(kOtherFolder), 0, moved), "");

  // A copy: the copy event stays history, the copy's 'created' event is its place.
  int32_t copied = 0;
  docs_->Call<&IDocuments::DocCopy>(moved, kFolder, uint8_t{0}, copied, result);
  ASSERT_EQ(result, 0);
  const int32_t copy =
      std::stoi(Run("select document_id from doc_events where previous_event = " + Id(copied)));
  EXPECT_EQ(Events(doc.document), "created:1002:" + Id(kFolder) + ":0:1,moved:1002:" +
                                      Id(kOtherFolder) + ":0:0,copied:1002:" + Id(kFolder) +
                                      ":0:1");
  EXPECT_EQ(Events(copy), "created:1002:" + Id(kFolder) + ":0:0");
  EXPECT_NE(RowWith(Archived(kFolder), 1, copy), "");
  EXPECT_NE(RowWith(Archived(kOtherFolder), 0, moved), "");

  // A copy that moves: the event copied from leaves its place, its settled NULL.
  docs_->Call<&IDocuments::DocCopy>(moved, kFolder, uint8_t{1}, copied, result);
  ASSERT_EQ(result, 0);
  EXPECT_EQ(Run("select concat_ws(':', coalesce(settled::text, '-'), history) from doc_events"
                " where docevent_id = " + Id(moved)),
            "-:1");
  EXPECT_EQ(RowWith(Archived(kOtherFolder), 1, doc.document), "");
}

TEST_F(DocumentsEventsTest, DeleteAndUndeleteOnlyACurrentDeletion) {
  const Created doc = Create("Корзина");
  int32_t result = -5;
  docs_->Call<&IDocuments::DocDelete>(doc.event, result);
  ASSERT_EQ(result, 0);
  const int32_t deleted =
      std::stoi(Run("select max(docevent_id) from doc_events where document_id = " +
                    Id(doc.document)));
  EXPECT_EQ(RowWith(Archived(kFolder), 0, doc.event), "");
  Variant list;
  docs_->Call<&IDocuments::GetDeleted>(list, result);
  EXPECT_EQ(result, 0);
  // event, kind, name, description, content type, date, the event before, the folder's path
  const std::string row = RowWith(list, 0, deleted);
  EXPECT_EQ(FieldOf(row, 1) + "|" + FieldOf(row, 2) + "|" + FieldOf(row, 6) + "|" +
                FieldOf(row, 7),
            "letter|Корзина|created|Администратор\\Дела");

  // Undeleting anything but a current deletion changes nothing.
  const std::string before = Events(doc.document);
  for (const int32_t event : {doc.event, 999999}) {
    docs_->Call<&IDocuments::DocUndelete>(event, result);
    EXPECT_EQ(result, -202) << event;
  }
  EXPECT_EQ(Events(doc.document), before);

  docs_->Call<&IDocuments::DocUndelete>(deleted, result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Events(doc.document),
            "created:1002:" + Id(kFolder) + ":0:0,deleted:1002:" + Id(kFolder) + ":0:1");
  EXPECT_NE(RowWith(Archived(kFolder), 0, doc.event), "");
  docs_->Call<&IDocuments::GetDeleted>(list, result);
  EXPECT_EQ(RowWith(list, 0, deleted), "");
  // Undone once: the second time it is no current deletion.
  docs_->Call<&IDocuments::DocUndelete>(deleted, result);
  EXPECT_EQ(result, -202);
}

// The recipients' side: a client of its own per user.
class DocumentsMailTest : public DocumentsEventsTest {
 protected:
  void SetUp() override {
    DocumentsEventsTest::SetUp();
    first_ = Connect(Login(tree_.first), kUserPassword, tree_.first);
    first_docs_ = Documents(first_, tree_.first);
    direct_ = Connect(Login(tree_.direct), kUserPassword, tree_.direct);
    direct_docs_ = Documents(direct_, tree_.direct);
  }
  void TearDown() override {
    Disconnect(first_);
    Disconnect(direct_);
    DocumentsEventsTest::TearDown();
  }

  struct Sent {
    int32_t document = 0, event = 0, result = -5;
  };
  Sent SendNew(const std::string& name, const Variant& recipients, uint8_t settled = 0) {
    std::vector<Variant> info = FileInfo(name).Elements();
    info.push_back(recipients);
    Sent s;
    docs_->Call<&IDocuments::DocSendNew>(0, kLetterKind, Variant::VariantArray(std::move(info)),
                                         settled, s.document, s.event, s.result);
    return s;
  }
  static int32_t Inbound(remote::TDocumentsStub& docs, double& after_date, Variant& list) {
    int32_t result = -5;
    docs.Call<&IDocuments::GetInbound>(after_date, list, result);
    return result;
  }
  // The received events that follow `event`, as "user" in user order.
  static std::string Receivers(int32_t event) {
    return Run("select string_agg(event_user::text, ',' order by event_user) from doc_events"
               " where doceventkind_id = get_doceventkind_id('received') and previous_event = " +
               Id(event));
  }

  Client first_, direct_;
  std::unique_ptr<remote::TDocumentsStub> first_docs_, direct_docs_;
};

TEST_F(DocumentsMailTest, ADepartmentReceivesForEveryUserBelowItAndNamedUsersAreCounted) {
  const ContactsTree& t = tree_;
  const int32_t first_mail = MailCount(first_), direct_mail = MailCount(direct_);
  const Sent s = SendNew("Приказ", Ids({t.department, Id(t.direct)}), 1);
  ASSERT_EQ(s.result, 0);
  EXPECT_EQ(Event(s.event), "sent:-:" + Id(s.document));
  EXPECT_EQ(Events(s.document), "sent:1002:-:1:0,received:" + Id(t.first) + ":-:0:0,received:" +
                                    Id(t.second) + ":-:0:0,received:" + Id(t.direct) + ":-:0:0");
  EXPECT_EQ(Run("select parent from documents_tree where document_id = " + Id(s.document)), "0");
  // Only the ids the array names count: Ivanov received through his department.
  EXPECT_EQ(MailCount(first_), first_mail);
  EXPECT_EQ(MailCount(direct_), direct_mail + 1);

  // Ivanov's inbox: the sender and the send event's settled flag; after_date moves on to the
  // row, and from there nothing is newer.
  double after = 0;
  Variant list;
  ASSERT_EQ(Inbound(*first_docs_, after, list), 0);
  const std::string row = RowWith(list, 1, s.document);
  // event, document, sender, sender's name, sent, received, name, description, content type,
  // settled, attachment, read confirmation
  EXPECT_EQ(FieldOf(row, 2) + "|" + FieldOf(row, 3), "1002|Администратор");
  EXPECT_EQ(FieldOf(row, 6) + "|" + FieldOf(row, 8), "Приказ|text/plain");
  EXPECT_EQ(FieldOf(row, 9) + "|" + FieldOf(row, 10) + "|" + FieldOf(row, 11), "0|0|1");
  EXPECT_GT(after, 0);
  const double moved = after;
  EXPECT_EQ(Inbound(*first_docs_, after, list), -202);
  EXPECT_EQ(after, moved);
  EXPECT_TRUE(list.IsEmpty());

  // The senders of Ivanov's mail with the items above them, as a filter tree; the recipients
  // of the administrator's.
  Variant filter;
  int32_t result = -5;
  first_docs_->Call<&IDocuments::GetFiltredUserlist>(char{1}, 0.0, filter, result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Rows(filter),
            (std::vector<std::string>{"1001|0|1|Организация", "1002|1001|3|Администратор"}));
  docs_->Call<&IDocuments::GetFiltredUserlist>(char{2}, 0.0, filter, result);
  EXPECT_EQ(result, 0);
  for (const int32_t item : {t.organisation, t.department, t.first, t.second, t.direct}) {
    EXPECT_NE(RowWith(filter, 0, item), "") << item;
  }
  // No partner after the date, or an unknown kind: -202.
  for (const char kind : {char{1}, char{2}, char{3}}) {
    docs_->Call<&IDocuments::GetFiltredUserlist>(kind, kind == 3 ? 0.0 : 80000.0, filter, result);
    EXPECT_EQ(result, -202) << int{kind};
  }
}

TEST_F(DocumentsMailTest, SentMailCarriesItsRecipientsAndMovesAfterDateOn) {
  const ContactsTree& t = tree_;
  const Created doc = Create("Отчёт");
  int32_t to_two = 0, to_none = 0, result = -5;
  docs_->Call<&IDocuments::DocSend>(doc.event, Ids({t.first, t.direct}), uint8_t{0}, uint8_t{1},
                                    to_two, result);
  ASSERT_EQ(result, 0);
  // An item with no user below it receives nothing: the row's recipients stay empty.
  docs_->Call<&IDocuments::DocSend>(doc.event, Ids({t.empty_group}), uint8_t{0}, uint8_t{1},
                                    to_none, result);
  ASSERT_EQ(result, 0);

  double after = 0;
  Variant list;
  docs_->Call<&IDocuments::GetSent>(after, list, result);
  ASSERT_EQ(result, 0);
  core::TAnyArray sent = core::TAnyArray::CreateFromVariant(list, true, core::NullAware::kOn);
  std::vector<std::string> recipients_of_two, recipients_of_none;
  double latest = 0;
  for (int32_t row = 0; row < sent.Count(); ++row) {
    latest = std::max(latest, sent.GetValue(row, 3).ToDate());
    const int32_t event = sent.GetValue(row, 0).ToInt32();
    if (event != to_two && event != to_none) continue;
    core::TAnyArray& recipients = sent.GetNested(row, 2);
    std::vector<std::string>& into = event == to_two ? recipients_of_two : recipients_of_none;
    for (int32_t r = 0; r < recipients.Count(); ++r) {
      into.push_back(VarToStr(recipients.GetValue(r, 0)) + "|" +
                     VarToStr(recipients.GetValue(r, 1)));
    }
    EXPECT_EQ(VarToStr(sent.GetValue(row, 4)), "Отчёт");
  }
  EXPECT_EQ(recipients_of_two,
            (std::vector<std::string>{Id(t.first) + "|Иванов", Id(t.direct) + "|Сидоров"}));
  EXPECT_EQ(recipients_of_none, std::vector<std::string>{});
  EXPECT_EQ(after, latest);
  docs_->Call<&IDocuments::GetSent>(after, list, result);
  EXPECT_EQ(result, -202);
}

TEST_F(DocumentsMailTest, ACopySentKeepsItsFilesAndTheOriginalInPlace) {
  const ContactsTree& t = tree_;
  const Created doc = Create("С приложением");
  Run("insert into documents_tree (parent, doc_name, doc_descr) values"
      " (" + Id(doc.document) + ", 'scan.pdf', 'Скан'), (" + Id(doc.document) + ", '::', 'Тело')");

  int32_t sent = 0, result = -5;
  docs_->Call<&IDocuments::DocSend>(doc.event, Ids({t.first}), uint8_t{0}, uint8_t{1}, sent,
                                    result);
  ASSERT_EQ(result, 0);
  // The event stays current where it was; a copy of the document and its files goes out.
  EXPECT_EQ(Run("select history from doc_events where docevent_id = " + Id(doc.event)), "0");
  const int32_t copy =
      std::stoi(Run("select document_id from doc_events where docevent_id = " + Id(sent)));
  EXPECT_NE(copy, doc.document);
  EXPECT_EQ(Run("select string_agg(doc_name, ',' order by doc_name) from documents_tree"
                " where parent = " + Id(copy)),
            "::,scan.pdf");
  EXPECT_EQ(Event(std::stoi(Run("select previous_event from doc_events where docevent_id = " +
                                Id(sent)))),
            "copied:" + Id(doc.event) + ":" + Id(doc.document));
  double after = 0;
  Variant list;
  ASSERT_EQ(Inbound(*first_docs_, after, list), 0);
  EXPECT_EQ(FieldOf(RowWith(list, 1, copy), 10), "1");  // has an attachment

  // Without a copy the document itself goes out and leaves its place.
  docs_->Call<&IDocuments::DocSend>(doc.event, Ids({t.first}), uint8_t{1}, uint8_t{0}, sent,
                                    result);
  ASSERT_EQ(result, 0);
  EXPECT_EQ(Event(sent), "sent:" + Id(doc.event) + ":" + Id(doc.document));
  EXPECT_EQ(Run("select history from doc_events where docevent_id = " + Id(doc.event)), "1");
  EXPECT_EQ(Receivers(sent), Id(t.first));
}

TEST_F(DocumentsMailTest, AForwardedMessageStaysInTheInbox) {
  const ContactsTree& t = tree_;
  const Sent s = SendNew("Для пересылки", Ids({t.first}));
  ASSERT_EQ(s.result, 0);
  ASSERT_EQ(Receivers(s.event), Id(t.first));
  const int32_t received =
      std::stoi(Run("select docevent_id from doc_events where previous_event = " + Id(s.event)));
  int32_t result = -5;
  first_docs_->Call<&IDocuments::DocForward>(received, Ids({t.direct}), uint8_t{0}, result);
  ASSERT_EQ(result, 0);
  const std::string forward =
      Run("select docevent_id from doc_events where previous_event = " + Id(received));
  EXPECT_EQ(Event(std::stoi(forward)), "sent:" + Id(received) + ":" + Id(s.document));
  EXPECT_EQ(Receivers(std::stoi(forward)), Id(t.direct));
  EXPECT_EQ(Run("select history from doc_events where docevent_id = " + Id(received)), "0");
  // Sidorov's inbox names Ivanov as the sender.
  double after = 0;
  Variant list;
  ASSERT_EQ(Inbound(*direct_docs_, after, list), 0);
  const std::string row = RowWith(list, 1, s.document);
  EXPECT_EQ(FieldOf(row, 2) + "|" + FieldOf(row, 3), Id(t.first) + "|Иванов");
}

TEST_F(DocumentsMailTest, RecipientsAreWholeIdsOrNothingIsWritten) {
  const ContactsTree& t = tree_;
  const Created doc = Create("Рассылка");
  struct Case {
    const char* what;
    Variant recipients;
  };
  const std::vector<Case> refused = {
      {"an injection", Ids({"1) or (1=1"})},
      {"a fraction", Ids({1.5})},
      {"a text that is no number", Ids({"abc"})},
      {"a number past 32 bits", Ids({"4294967296"})},
      {"Null", Ids({t.first, Variant::Null()})},
      {"Empty", Ids({Variant()})},
      {"a boolean", Ids({true})},
      {"an empty array", Ids({})},
      {"no array", Variant(t.first)},
  };
  const std::string before = Count("doc_events") + "/" + Count("documents_tree");
  for (const Case& c : refused) {
    int32_t sent = 0, result = -5;
    docs_->Call<&IDocuments::DocSend>(doc.event, c.recipients, uint8_t{0}, uint8_t{1}, sent,
                                      result);
    EXPECT_EQ(result, -201) << "DocSend, " << c.what;
    docs_->Call<&IDocuments::DocForward>(doc.event, c.recipients, uint8_t{0}, result);
    EXPECT_EQ(result, -201) << "DocForward, " << c.what;
    // The new document goes with its events: none of it stays.
    EXPECT_EQ(SendNew("Отказ", c.recipients).result, -201) << "DocSendNew, " << c.what;
    EXPECT_EQ(Count("doc_events") + "/" + Count("documents_tree"), before) << c.what;
  }
  EXPECT_TRUE(ProtocolHas(admin_, "Error during DocSend : Получатели: "));

  // Texts and doubles holding whole ids are ids.
  int32_t sent = 0, result = -5;
  docs_->Call<&IDocuments::DocSend>(doc.event, Ids({Id(t.first), double(t.second)}), uint8_t{0},
                                    uint8_t{1}, sent, result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Receivers(sent), Id(t.first) + "," + Id(t.second));
}

TEST_F(DocumentsMailTest, RecipientListsAreCappedAtTenThousand) {
  const Created doc = Create("Всем");
  const orb::Operation* op = orb::FindOperation(remote::DocumentsInterface(), "DocSend");
  ASSERT_NE(op, nullptr);
  // eventid, info, settled, copy, senteventid, then the result.
  std::array<orb::Value, orb::kMaxParams + 1> slots;
  orb::InitSlots(*op, slots.data());
  slots[0] = doc.event;
  slots[1] = Ids(std::vector<Variant>(10001, tree_.first));
  std::string failure;
  std::size_t read = 0;
  try {
    docs_->Invoke(*op, slots.data(), read);
  } catch (const orb::Error& e) {
    failure = e.what();
  }
  EXPECT_TRUE(failure.ends_with("MARSHAL")) << failure;
  EXPECT_EQ(Events(doc.document), "created:1002:" + Id(kFolder) + ":0:0");

  // DocSendNew's info holds the file's five values before its 10,000 recipients.
  const Sent s = SendNew("Десять тысяч", Ids(std::vector<Variant>(10000, tree_.first)));
  EXPECT_EQ(s.result, 0);
  EXPECT_EQ(Receivers(s.event), Id(tree_.first));
}

TEST_F(DocumentsMailTest, AReadConfirmationIsSentOnceItsEventIsNotSettled) {
  const ContactsTree& t = tree_;
  const Sent s = SendNew("Прочтите", Ids({t.first}));
  ASSERT_EQ(s.result, 0);
  const int32_t received =
      std::stoi(Run("select docevent_id from doc_events where previous_event = " + Id(s.event)));
  const auto confirm = [&] {
    int32_t result = -5;
    first_docs_->Call<&IDocuments::InsertReadConfirmation>(
        Variant::VariantArray({1002, "Прочитано", Variant::ByteArray({7}), "Прочитал", received}),
        result);
    return result;
  };
  const std::string documents = Count("documents_tree");
  EXPECT_EQ(confirm(), 0);
  const std::string confirmation =
      Run("select max(document_id) from documents_tree where doc_descr = 'Прочитано'");
  EXPECT_EQ(Run("select concat_ws('|', parent, doc_name, doc_descr, get_vocab_value_by_valueid("
                "get_vocab_id('Doc_ContentType'), doc_content_type)) from documents_tree"
                " where document_id = " + confirmation),
            "0|*|Прочитано|rtf.generic");
  EXPECT_EQ(Events(std::stoi(confirmation)),
            "sent:" + Id(t.first) + ":-:0:0,received:1002:-:0:0");

  // Once the event is settled the confirmation exists: nothing more is written.
  int32_t result = -5;
  first_docs_->Call<&IDocuments::UpdateSettled>(received, char{1}, result);
  ASSERT_EQ(result, 0);
  const std::string before = Count("doc_events") + "/" + Count("documents_tree");
  EXPECT_EQ(confirm(), 0);
  EXPECT_EQ(Count("doc_events") + "/" + Count("documents_tree"), before);
  EXPECT_EQ(Count("documents_tree"), std::to_string(std::stoi(documents) + 1));
}

}  // namespace
}  // namespace talvex::directory::testing
