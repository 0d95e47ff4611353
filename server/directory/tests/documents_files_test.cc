// The documents object's files over IIOP, as a client calls them through TDocumentsStub: the
// session a number names, packed and view texts, contents, lists, copies and deletions,
// against the kernel's test server and its database.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/orb/errors.h"
#include "platform/text/cp1251.h"
#include "server/directory/tests/documents_client.h"

namespace talvex::directory::testing {
namespace {

using remote::IDocuments;
using remote::IKernel;

constexpr int32_t kCard = 38000;       // a card with a body, service rows and two files
constexpr int32_t kEmptyCard = 38010;  // a card without children

// Wraps the elements as a variant array, the form the file operations take their info argument in.
Variant Info(std::vector<Variant> elements) { return Variant::VariantArray(std::move(elements)); }

// Shares the suite's seeded rows across tests; each test writes under its own parent id (38011 to
// 38015), so one test's rows don't reach another test's counts.
class DocumentsFilesTest : public DocumentsTest {
 protected:
  // Runs once before the suite's tests: two content types in vocab 906, card 38000 with its body
  // '::', service rows, a PDF file and an untyped note, the childless card 38010, and a login for
  // client 3801 used by the numbered-session cap test.
  static void SetUpTestSuite() {
    for (const char* sql : {
             "insert into vocabs (vocab_id, value_id, code, parent, name, value) values"
             " (906, 38100, 1, 0, 'PDF', 'application/pdf'),"
             " (906, 38101, 2, 0, 'RTF', 'rtf.generic')",
             "insert into documents_tree (document_id, parent, doc_name, doc_descr,"
             " doc_content_type, doc_content) values"
             " (38000, 0, 'card', 'Договор', null, ''),"
             " (38001, 38000, '::', 'Тело', 38101, '\\x0102'),"
             " (38002, 38000, '*', 'Подтверждение', null, ''),"
             " (38003, 38000, 'scan.pdf', 'Скан', 38100, '\\x010203'),"
             " (38004, 38000, '/\\', 'Форма', null, ''),"
             " (38005, 38000, '?', 'Запрос', null, ''),"
             " (38006, 38000, 'note', null, null, ''),"
             " (38010, 0, 'empty', 'Пустая', null, '')",
             "insert into clients_tree (ct_item_id, parent, display) values"
             " (3801, 1001, 'Нумератор')",
             "insert into contacts (ct_item_id, login, password, user_role) values"
             " (3801, 'numerator', 'secret', 848)",
         }) {
      // Run executes on a connection of its own and returns the first value as text, which is why
      // counts are compared with strings such as "1".
      Run(sql);
    }
  }

  // Inserts a file on number rbn; its id, the status in *result.
  int32_t Insert(int32_t parent, const Variant& content, const std::string& text, int32_t rbn,
                 int32_t* result = nullptr) {
    // -5 is neither 0 nor one of the answers the tests check, so a call that never writes the
    // result can't pass as success.
    int32_t id = 0, res = -5;
    // The five info elements are name, description, content type, content and the text to index,
    // in the order the stored columns are later checked.
    docs_->Call<&IDocuments::InsertFile>(
        parent, Info({"f.pdf", "Описание файла", "application/pdf", content, text}), id, rbn, res);
    if (result != nullptr) *result = res;
    return id;
  }
  // Whether document `id` is committed.
  static bool Committed(int32_t id) {
    // Run sees only committed rows, so a row still pending on a session counts 0 here.
    return Run("select count(*) from documents_tree where document_id = " + std::to_string(id)) ==
           "1";
  }
  // Whether the client's session `purpose` sees document `id`.
  bool Sees(const std::string& purpose, int32_t id) {
    // When the session doesn't see the row, count(*) is 0 and the division fails, so Runs reports
    // false instead of returning a value.
    return Runs(admin_, purpose,
                "select 1 / count(*) from documents_tree where document_id = " +
                    std::to_string(id));
  }
  // A committed row's columns joined by "|" (NULL as "NULL").
  static std::string Row(int32_t id, const std::string& columns) {
    return Run("select concat_ws('|', " + columns + ") from documents_tree where document_id = " +
               std::to_string(id));
  }
};

TEST_F(DocumentsFilesTest, EveryOperationAnswers202BeforeRegistration) {
  // A stub that hasn't gone through registration, unlike the fixture's docs_.
  const std::unique_ptr<remote::TDocumentsStub> docs = NewDocuments();
  Variant list;
  std::string text;
  int32_t id = 0, a = 0, b = 0, c = 0, r = 0;
  // The content element is an empty variant, so no bytes are involved in any refused call.
  const Variant info = Info({"n", "d", "application/pdf", Variant(), "t"});
  // Each call is paired with its name so that a failing expectation names the operation.
  const std::vector<std::pair<const char*, std::function<void()>>> calls = {
      {"LockDocument", [&] { docs->Call<&IDocuments::LockDocument>(kCard, 1, text, r); }},
      {"UnlockDocument", [&] { docs->Call<&IDocuments::UnlockDocument>(kCard, 1, r); }},
      {"LockCheckDocument", [&] { docs->Call<&IDocuments::LockCheckDocument>(kCard, 1, text, r); }},
      {"GetFilesList", [&] { docs->Call<&IDocuments::GetFilesList>(kCard, list, r); }},
      {"GetBodyID", [&] { docs->Call<&IDocuments::GetBodyID>(kCard, id, r); }},
      {"GetFileContent", [&] { docs->Call<&IDocuments::GetFileContent>(38003, list, r); }},
      {"InsertFile", [&] { docs->Call<&IDocuments::InsertFile>(kEmptyCard, info, id, -1, r); }},
      {"UpdateFile", [&] { docs->Call<&IDocuments::UpdateFile>(38006, info, r); }},
      {"UpdateFileContent", [&] { docs->Call<&IDocuments::UpdateFileContent>(38006, info, r); }},
      {"CopyFile", [&] { docs->Call<&IDocuments::CopyFile>(38003, kEmptyCard, id, r); }},
      {"DeleteFile", [&] { docs->Call<&IDocuments::DeleteFile>(38006, r); }},
      {"GetDocumentInfo", [&] { docs->Call<&IDocuments::GetDocumentInfo>(1, list, r); }},
      {"GetEventLog", [&] { docs->Call<&IDocuments::GetEventLog>(kCard, list, r); }},
      {"GetFolderPath", [&] { docs->Call<&IDocuments::GetFolderPath>(1, text, r); }},
      {"GetDocKindDescr", [&] { docs->Call<&IDocuments::GetDocKindDescr>(1, text, r); }},
      {"UpdateSettled", [&] { docs->Call<&IDocuments::UpdateSettled>(1, char{1}, r); }},
      {"GetPermModifiersList",
       [&] { docs->Call<&IDocuments::GetPermModifiersList>(char{1}, kCard, list, r); }},
      {"GetPermModifiers",
       [&] {
         docs->Call<&IDocuments::GetPermModifiers>(char{0}, 847, char{1}, kCard, a, b, c, r);
       }},
      {"SetPermModifiers",
       [&] { docs->Call<&IDocuments::SetPermModifiers>(char{0}, 847, char{1}, kCard, 1, 0, r); }},
      {"GetQueryList", [&] { docs->Call<&IDocuments::GetQueryList>(list, 1, r); }},
      {"UpdateDocKind", [&] { docs->Call<&IDocuments::UpdateDocKind>(kCard, 5, r); }},
      {"DocFUpdateDocument", [&] { docs->Call<&IDocuments::DocFUpdateDocument>(5, kCard, r); }},
  };
  // Snapshot of the card's row and both table counts; if any refused call wrote anything, the
  // comparison after the loop differs.
  const std::string before = Row(kCard, "doc_name, dockind_id, docformz_id") +
                             Run("select count(*) from documents_tree") +
                             Run("select count(*) from doc_permissions");
  for (const auto& [name, call] : calls) {
    // Resetting to 1 before every call keeps a -202 left by the previous call from satisfying the
    // next check.
    r = 1;
    call();
    EXPECT_EQ(r, -202) << name;
  }
  EXPECT_EQ(Row(kCard, "doc_name, dockind_id, docformz_id") +
                Run("select count(*) from documents_tree") +
                Run("select count(*) from doc_permissions"),
            before);
  // Every list-returning call shares this variant, so its staying empty shows none of them filled
  // it.
  EXPECT_TRUE(list.IsEmpty());
}

// -1 commits at once; -2 writes on the client's session and commits nothing; a number of 0 or
// more writes on that numbered session, whose row waits for the kernel's commit of it. The
// packed and view texts are server/fulltext's, the description's too.
TEST_F(DocumentsFilesTest, InsertFileWritesOnTheSessionItsNumberNames) {
  int32_t number = 0;
  // Numbers are handed out in order; the third call returning 3 shows numbered session 3 exists
  // for the first case.
  for (int i = 0; i < 3; ++i) admin_.kernel->Call<&IKernel::DocFGetNumSession>(number);
  ASSERT_EQ(number, 3);

  // session is the one that must see the new row at once; committed says whether Run sees it
  // without a further commit.
  struct Case {
    int32_t rbn;
    const char* session;
    bool committed;
    const char* text;
  };
  // -2 before -1: the commit of -1 would take -2's pending row along.
  for (const Case& c : {Case{3, "DocFormz3", false, "Первый текст: договоры и акты"},
                        Case{-2, "Kernel", false, "Второй\tтекст, ёлка"},
                        Case{-1, "Kernel", true, ""}}) {
    SCOPED_TRACE(c.rbn);
    int32_t result = -5;
    // All cases use parent 38011, so the closing count looks only at these three rows.
    const int32_t id = Insert(kEmptyCard + 1, Variant::ByteArray({7, 8}), c.text, c.rbn, &result);
    ASSERT_EQ(result, 0);
    EXPECT_GT(id, 0);
    EXPECT_TRUE(Sees(c.session, id));
    EXPECT_EQ(Committed(id), c.committed);
    if (!c.committed) {
      // A pending row must stay invisible to the other session: Kernel for number 3, DocFormz3 for
      // -2.
      EXPECT_FALSE(Sees(c.rbn == 3 ? "Kernel" : "DocFormz3", id));
      if (c.rbn == 3) {
        // CommitSession commits numbered session 3, which releases its pending row.
        admin_.kernel->Call<&IKernel::CommitSession>(3);
      } else {
        // Rows written with -2 wait on the client's own Kernel session and are committed by a
        // plain SQL commit there.
        ASSERT_TRUE(Runs(admin_, "Kernel", "commit"));
      }
      ASSERT_TRUE(Committed(id));
    }
    const fulltext::PackedText expected = Packed(c.text);
    // Type 38100 is the seeded id for "application/pdf", and 0708 is the hex of the bytes {7, 8}.
    EXPECT_EQ(Row(id, "doc_name, doc_descr, coalesce(doc_descr_pack, 'NULL'), doc_content_pack,"
                      " doc_content_view, doc_content_type, encode(doc_content, 'hex')"),
              "f.pdf|Описание файла|" + Packed("Описание файла").packed + "|" + expected.packed +
                  "|" + expected.view + "|38100|0708");
  }
  // An empty text to index leaves empty texts, not NULL.
  EXPECT_EQ(Run("select count(*) from documents_tree where doc_content_pack = ''"
                " and doc_content_view = '' and parent = " + std::to_string(kEmptyCard + 1)),
            "1");
}

TEST_F(DocumentsFilesTest, ANumberPastTheClientsCapIsRefused) {
  // Client 3801 is the login seeded for this test, with its own numbered sessions.
  Client client = Connect("numerator", "secret", 3801);
  const std::unique_ptr<remote::TDocumentsStub> docs = Documents(client, 3801);
  int32_t number = 0;
  // Taking 32 numbers fills the cap of 32 named in the expected log line, so 33 is one past it.
  for (int i = 0; i < 32; ++i) client.kernel->Call<&IKernel::DocFGetNumSession>(number);
  ASSERT_EQ(number, 32);

  // Taking the log size first lets LoggedSince count only lines written by the refused call.
  const std::size_t log_before = server_.LogSize();
  const Variant info = Info({"f", "d", "application/pdf", Variant(), "слова"});
  int32_t id = 0, result = -5;
  docs->Call<&IDocuments::InsertFile>(kEmptyCard, info, id, 33, result);
  EXPECT_EQ(result, -201);
  // The '!' line must appear exactly once, naming the client's user number and the cap.
  EXPECT_EQ(LoggedSince(log_before, '!',
                        "[" + std::to_string(client.usernum) +
                            "] OSCM : Сессия DocFormz33 не открыта: нумерованных сессий клиента"
                            " уже 32 (MaxNumberedSessions = 32)"),
            1u);
  EXPECT_TRUE(ProtocolHas(client, "Error during InsertFile : Сессия DocFormz33 не получена"));
  // A number the client holds still works.
  docs->Call<&IDocuments::InsertFile>(kEmptyCard, info, id, 32, result);
  EXPECT_EQ(result, 0);
  Disconnect(client);
}

TEST_F(DocumentsFilesTest, AnInfoOfMoreThanSixteenElementsIsRefusedBeforeTheOperation) {
  // Invoke is driven directly so the info can carry more elements than a typed Call would send.
  const orb::Operation* op = orb::FindOperation(remote::DocumentsInterface(), "InsertFile");
  ASSERT_NE(op, nullptr);
  for (const std::size_t count : {16u, 17u}) {
    // Every element is the string "x" except the content element, which is left empty.
    std::vector<Variant> elements(count, Variant("x"));
    elements[3] = Variant();
    // parent, info, ID, rbn, then the result.
    std::array<orb::Value, orb::kMaxParams + 1> slots;
    // InitSlots fills each slot with the default for its parameter, so only parent, info and rbn
    // need setting.
    orb::InitSlots(*op, slots.data());
    slots[0] = kEmptyCard + 2;
    slots[1] = Info(elements);
    // -1 commits at once, so the closing count can see a successful insert.
    slots[3] = int32_t{-1};
    std::string failure;
    std::size_t read = 0;
    try {
      // A refusal comes back as an orb::Error; failure stays empty when the call returns.
      docs_->Invoke(*op, slots.data(), read);
    } catch (const orb::Error& e) {
      failure = e.what();
    }
    if (count == 17) {
      EXPECT_TRUE(failure.ends_with("MARSHAL")) << failure;
    } else {
      EXPECT_EQ(failure, "");
      // The result sits in the slot just past the parameters, at index param_count.
      EXPECT_EQ(std::get<int32_t>(slots[op->param_count]), 0);
    }
  }
  // Only the 16-element insert reached the database; the 17-element one was refused before the
  // operation ran.
  EXPECT_EQ(Run("select count(*) from documents_tree where parent = " +
                std::to_string(kEmptyCard + 2)),
            "1");
}

TEST_F(DocumentsFilesTest, ContentsComeBackByteForByte) {
  // 1 << 20 is 1048576 bytes, checked alongside the empty array.
  std::vector<uint8_t> big(1 << 20);
  uint32_t x = 38;
  // A fixed-seed linear congruential step that wraps in uint32 and takes bits 16 to 23, so every
  // run produces the same bytes.
  for (uint8_t& b : big) b = static_cast<uint8_t>((x = x * 1103515245 + 12345) >> 16);
  for (const std::vector<uint8_t>& bytes : {std::vector<uint8_t>{}, big}) {
    int32_t result = -5;
    const int32_t id = Insert(kEmptyCard + 3, Variant::ByteArray(bytes), "", -1, &result);
    ASSERT_EQ(result, 0);
    Variant content;
    docs_->Call<&IDocuments::GetFileContent>(id, content, result);
    ASSERT_EQ(result, 0) << bytes.size();
    ASSERT_TRUE(content.IsByteArray());
    // The returned array is checked to start at index 0 as well as to match bytes.
    EXPECT_EQ(content.LowBound(), 0);
    EXPECT_TRUE(content.Bytes() == bytes) << bytes.size();
  }
  Variant content;
  int32_t result = -5;
  docs_->Call<&IDocuments::GetFileContent>(999999, content, result);
  // A missing file answers -202 instead of raising an error.
  EXPECT_EQ(result, -202);
}

TEST_F(DocumentsFilesTest, TheListLeavesServiceRowsOutAndTheBodyIsFoundApart) {
  Variant list;
  int32_t result = -5;
  docs_->Call<&IDocuments::GetFilesList>(kCard, list, result);
  EXPECT_EQ(result, 0);
  // Each row is id|name|description|type|size: scan.pdf's three seeded bytes give 3, the note's
  // empty content gives 0, and the body and the rows named '*', '/\' and '?' are left out.
  EXPECT_EQ(Rows(list), (std::vector<std::string>{"38003|scan.pdf|Скан|application/pdf|3",
                                                  "38006|note|||0"}));
  int32_t body = 0;
  docs_->Call<&IDocuments::GetBodyID>(kCard, body, result);
  EXPECT_EQ(result, 0);
  // The body is the seeded '::' row, found by its own call rather than through the list.
  EXPECT_EQ(body, 38001);

  Variant none;
  docs_->Call<&IDocuments::GetFilesList>(kEmptyCard, none, result);
  // A card without children answers -202 and leaves the list empty.
  EXPECT_EQ(result, -202);
  EXPECT_TRUE(none.IsEmpty());
  docs_->Call<&IDocuments::GetBodyID>(kEmptyCard, body, result);
  EXPECT_EQ(result, -202);
}

TEST_F(DocumentsFilesTest, UpdatesRepackAndCommit) {
  // Rbn -2 leaves the row pending on the Kernel session, where doc_kind is then changed too.
  const int32_t id = Insert(kEmptyCard + 4, Variant::ByteArray({1}), "старый текст", -2);
  ASSERT_TRUE(Runs(admin_, "Kernel", "update documents_tree set doc_kind = 7 where document_id = " +
                                         std::to_string(id)));
  int32_t result = -5;
  docs_->Call<&IDocuments::UpdateFile>(id, Info({"new.rtf", "Новое описание"}), result);
  EXPECT_EQ(result, 0);
  // Run sees only committed rows, so this match shows UpdateFile committed the pending insert;
  // doc_kind still 7 shows only name and description were rewritten, with the description
  // repacked.
  EXPECT_EQ(Row(id, "doc_name, doc_descr, doc_descr_pack, doc_kind"),
            "new.rtf|Новое описание|" + Packed("Новое описание").packed + "|7");

  // Content updates take three elements: type, content and the text to index.
  docs_->Call<&IDocuments::UpdateFileContent>(
      id, Info({"RTF.GENERIC", Variant::ByteArray({0xAB, 0xCD}), "Новый текст. Строки\r\nи"}),
      result);
  EXPECT_EQ(result, 0);
  const fulltext::PackedText text = Packed("Новый текст. Строки\r\nи");
  EXPECT_EQ(Row(id, "doc_content_type, encode(doc_content, 'hex'), doc_content_pack,"
                    " doc_content_view"),
            // The seed's 'rtf.generic' (the first of that value), found in any case.
            "3863|abcd|" + text.packed + "|" + text.view);

  // No content, no text: the empty array and empty texts; an unknown type: none.
  docs_->Call<&IDocuments::UpdateFileContent>(id, Info({"text/none", Variant::Null(), Variant()}),
                                              result);
  EXPECT_EQ(result, 0);
  // The cast to text lets coalesce show a NULL type as "NULL"; length 0 is the empty array.
  EXPECT_EQ(Row(id, "coalesce(doc_content_type::text, 'NULL'), length(doc_content),"
                    " doc_content_pack, doc_content_view"),
            "NULL|0||");

  // A bare string instead of the two-element array is refused with -201, and the reason goes to
  // the protocol.
  docs_->Call<&IDocuments::UpdateFile>(id, Variant("new.rtf"), result);
  EXPECT_EQ(result, -201);
  EXPECT_TRUE(ProtocolHas(admin_, "Error during UpdateFile : Описание файла должно быть массивом"
                                  " из 2 элементов"));
}

TEST_F(DocumentsFilesTest, CopiesAndDeletionsAreCommitted) {
  int32_t copy = 0, result = -5;
  docs_->Call<&IDocuments::CopyFile>(38003, kEmptyCard + 5, copy, result);
  EXPECT_EQ(result, 0);
  EXPECT_GT(copy, 0);
  // The copy takes the new parent but keeps the source's name, description and bytes.
  EXPECT_EQ(Row(copy, "parent, doc_name, doc_descr, encode(doc_content, 'hex')"),
            std::to_string(kEmptyCard + 5) + "|scan.pdf|Скан|010203");

  docs_->Call<&IDocuments::DeleteFile>(copy, result);
  EXPECT_EQ(result, 0);
  // After the deletion, Run no longer finds the row, so the deletion was committed.
  EXPECT_FALSE(Committed(copy));

  docs_->Call<&IDocuments::CopyFile>(999999, kEmptyCard + 5, copy, result);
  // A missing source gives -201 here, where GetFileContent gave -202, and the database's error
  // text reaches the protocol.
  EXPECT_EQ(result, -201);
  EXPECT_TRUE(ProtocolHas(admin_, "Error during CopyFile : ORA-20012: document 999999 does not exist"));
}

}  // namespace
}  // namespace talvex::directory::testing
