// File documents over IIOP against the test server: lists, contents, names, kinds and saved
// queries, on the session that the number names and with the commits the operations make.
#include <gtest/gtest.h>
#include <omniORB4/CORBA.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/db/query.h"
#include "platform/orb/any_variant.h"
#include "platform/orb/testing/send_request.h"
#include "platform/testing/process_memory.h"
#include "server/kernel/tests/kernel_server.h"

namespace talvex::kernel {
namespace {

using remote::IKernel;
using testing::IKernelControl;
using testing::KernelServer;
using testing::LogIn;
using testing::TableRows;

constexpr int32_t kCard = 18000;        // a card with a main file, an attachment and more
constexpr int32_t kEmptyCard = 18010;   // a card without files
constexpr int32_t kQueryKind = 18200;   // the document kind of the saved queries
constexpr int32_t kReader = 180;        // a contact of role 848 who may log in

Variant Info(std::vector<Variant> elements) { return Variant::VariantArray(std::move(elements)); }

class FilesTest : public testing::LoggedInTest {
 protected:
  static void SetUpTestSuite() {
    for (const char* sql : {
             "insert into vocabs (vocab_id, value_id, code, parent, name, value) values"
             " (906, 18100, 1, 0, 'PDF', 'application/pdf')",
             "insert into documents_tree (document_id, parent, doc_name, doc_descr,"
             " doc_content_type, doc_content) values"
             " (18000, 0, 'card', 'Договор', null, ''),"
             " (18001, 18000, '::', null, null, ''),"
             " (18002, 18000, '*', 'Главный', null, ''),"
             " (18003, 18000, 'scan.pdf', 'Скан', 18100, '\\x010203'),"
             " (18004, 18000, '/\\', 'Форма', null, ''),"
             " (18005, 18000, '?', 'Запрос', null, ''),"
             " (18010, 0, 'empty', 'Пустая', null, '')",
             // Saved queries of one kind: one for role 848, one for the reader, one for no one.
             "insert into documents_tree (document_id, parent, doc_name, doc_descr, doc_kind,"
             " dockind_id) values (18020, 0, '?', 'Для роли', 1, 18200),"
             " (18021, 0, '?', 'Для читателя', 2, 18200), (18022, 0, '?', 'Ничей', 3, 18200),"
             " (18023, 0, 'x', 'Не запрос', 4, 18200)",
             "insert into doc_permissions (document_id, userrole_id, ct_item_id, allow, deny)"
             " values (18020, 848, null, 3, 0), (18021, null, 180, 5, 1)",
             "insert into clients_tree (ct_item_id, parent, display) values (180, 1001, 'Читатель')",
             "insert into contacts (ct_item_id, login, password, user_role) values"
             " (180, 'reader', 'secret', 848)",
         }) {
      Run(sql);
    }
  }

  // A statement on the client's session `purpose`, not committed: 0, or -1 when it failed.
  int32_t Exec(const std::string& purpose, const std::string& sql) {
    std::string error;
    int32_t result = -5;
    server_.Control().Call<&IKernelControl::Exec>(usernum_, purpose, sql, error, result);
    return result;
  }
  // Whether the session `purpose` sees document `id` (its own pending changes included).
  bool SessionSees(const std::string& purpose, int32_t id) {
    return Exec(purpose, "select 1 / count(*) from documents_tree where document_id = " +
                             std::to_string(id)) == 0;
  }
  // Whether document `id` is committed.
  static bool Committed(int32_t id) {
    return Run("select count(*) from documents_tree where document_id = " + std::to_string(id)) ==
           "1";
  }
  int32_t Insert(int32_t parent, const Variant& content, int32_t rbn, int32_t* result = nullptr) {
    int32_t id = 0, res = -5;
    kernel_->Call<&IKernel::InsertFile>(parent, Info({"f.bin", "Файл", "application/pdf", content}),
                                        id, rbn, res);
    if (result != nullptr) *result = res;
    return id;
  }
};

TEST_F(FilesTest, ListShowsMainFilesUnderTheirOwnNamesAndHidesFormsAndQueries) {
  for (int32_t rbn : {-1, 3}) {
    Variant list;
    int32_t result = -5;
    kernel_->Call<&IKernel::GetFilesList>(kCard, rbn, list, result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(TableRows(list), (std::vector<std::string>{
                                   "18001|Договор.doc|MAIN.doc||0",
                                   "18002|MAIN.doc|Главный||0",
                                   "18003|scan.pdf|Скан|application/pdf|3",
                               }))
        << rbn;
  }
  Variant list;
  int32_t result = -5;
  kernel_->Call<&IKernel::GetFilesList>(kEmptyCard, -1, list, result);
  EXPECT_EQ(result, -202);
  EXPECT_TRUE(list.IsEmpty());
}

TEST_F(FilesTest, ContentIsNotFoundForAnUnknownIdAndBeforeRegistration) {
  Variant content;
  int32_t result = -5;
  kernel_->Call<&IKernel::GetFileContent>(999999, -1, content, result);
  EXPECT_EQ(result, -202);

  auto stranger = server_.NewKernel();
  stranger->Call<&IKernel::GetFileContent>(18003, -1, content, result);
  EXPECT_EQ(result, -202);
  EXPECT_TRUE(content.IsEmpty());
}

// A content that no reply could carry (past 128 MiB less 64 KiB) is refused by its size,
// before any of it is read: the server's peak memory over the call grows by less than half the
// content's 128 MiB (the content alone would take all of it), and it holds nothing of it.
TEST_F(FilesTest, AContentPastWhatAReplyCarriesAnswersTheFailureUnread) {
  const int32_t id = 18030;
  Run("insert into documents_tree (document_id, parent, doc_name, doc_content) values (" +
      std::to_string(id) + ", 0, 'huge', convert_to(repeat('a', 134152193), 'UTF8'))");
  Variant content;
  int32_t result = -5;
  const pid_t server = server_.ServerPid();
  ASSERT_TRUE(talvex::testing::ResetPeakMemory(server));
  const long before_kib = talvex::testing::ProcessMemoryKib(server, "VmRSS");
  kernel_->Call<&IKernel::GetFileContent>(id, -1, content, result);
  EXPECT_LT(talvex::testing::ProcessMemoryKib(server, "VmHWM") - before_kib, 64 * 1024);
  EXPECT_EQ(result, -201);
  EXPECT_TRUE(content.IsEmpty());
  EXPECT_TRUE(ProtocolHas("Error during GetFileContent : Содержимое документа 18030 (134152193"
                          " байт) больше наибольшего передаваемого (134152192 байт)"));
  Run("delete from documents_tree where document_id = " + std::to_string(id));
}

// A kernel that no client registered through needs no large argument: a content of 1 MiB is
// refused (IMP_LIMIT) before the server reads it, and a greeting still goes through; through
// a registered kernel the same content is stored.
TEST_F(FilesTest, OnlyARegisteredClientSendsAContent) {
  const Variant content = Variant::ByteArray(std::vector<uint8_t>(1 << 20, 7));
  CORBA::Object_var stranger = server_.NewKernelReference();
  CORBA::Request_var request = stranger->_request("InsertFile");
  request->add_in_arg() <<= CORBA::Long(kEmptyCard + 4);
  CORBA::Any info;
  orb::VariantToAny(Info({"f.bin", "Файл", "application/pdf", content}), info);
  request->add_in_arg() <<= info;
  request->add_out_arg() <<= CORBA::Long(0);
  request->add_in_arg() <<= CORBA::Long(-1);
  request->set_return_type(CORBA::_tc_long);
  EXPECT_EQ(orb::testing::SendRequest(request), "IMP_LIMIT");

  std::string challenge;
  int32_t result = 1;
  EXPECT_EQ(KernelServer::KernelStubOf(stranger)->Call<&IKernel::WellcomeNN>(
                "admin", "127.0.0.1", "6.5.5.7", challenge, 0, 1, "", result),
            0);
  EXPECT_EQ(result, 0);
  Insert(kEmptyCard + 4, content, -1, &result);
  EXPECT_EQ(result, 0);
}

TEST_F(FilesTest, InsertCommitsOnlyOnTheMainSessionNumber) {
  struct Case {
    int32_t rbn;
    const char* session;  // where the new row is
    bool committed;
  };
  // -2 first: the commit of -1 would take its pending row along.
  for (const Case& c : {Case{5, "DocFormz5", false}, Case{-2, "Kernel", false},
                        Case{-1, "Kernel", true}}) {
    int32_t result = -5;
    const int32_t id = Insert(kEmptyCard + 1, Variant(), c.rbn, &result);
    ASSERT_EQ(result, 0) << c.rbn;
    EXPECT_GT(id, 0) << c.rbn;
    EXPECT_TRUE(SessionSees(c.session, id)) << c.rbn;
    EXPECT_EQ(Committed(id), c.committed) << c.rbn;
    Exec(c.session, "rollback");
  }
}

TEST_F(FilesTest, ContentsComeBackByteForByte) {
  std::vector<uint8_t> big(1 << 20);
  uint32_t x = 12345;
  for (uint8_t& b : big) b = static_cast<uint8_t>((x = x * 1103515245 + 12345) >> 16);
  // Read back in pieces of 4 MiB: two whole ones and a short last one.
  std::vector<uint8_t> pieces((size_t{9} << 20) + 3);
  for (uint8_t& b : pieces) b = static_cast<uint8_t>((x = x * 1103515245 + 12345) >> 16);
  // Past 32 MiB a content is staged in pieces in a temporary table of the session's own; the
  // largest one a request carries likewise.
  std::vector<uint8_t> staged((size_t{32} << 20) + 5);
  for (uint8_t& b : staged) b = static_cast<uint8_t>((x = x * 1103515245 + 12345) >> 16);
  std::vector<uint8_t> largest(size_t{127} << 20);
  for (uint8_t& b : largest) b = static_cast<uint8_t>((x = x * 1103515245 + 12345) >> 16);
  struct Case {
    const char* name;
    Variant sent;
    std::vector<uint8_t> stored;
  };
  for (const Case& c : {Case{"empty", Variant::ByteArray({}), {}},
                        Case{"Null", Variant::Null(), {}},
                        Case{"Empty", Variant(), {}},
                        Case{"zeros", Variant::ByteArray({0, 0, 0}), {0, 0, 0}},
                        Case{"1 MiB", Variant::ByteArray(big), big},
                        Case{"9 MiB and 3 bytes", Variant::ByteArray(pieces), pieces},
                        Case{"32 MiB and 5 bytes", Variant::ByteArray(staged), staged},
                        Case{"127 MiB", Variant::ByteArray(largest), largest}}) {
    int32_t result = -5;
    const int32_t id = Insert(kEmptyCard + 2, c.sent, -1, &result);
    ASSERT_EQ(result, 0) << c.name;
    EXPECT_EQ(Run("select length(doc_content) from documents_tree where document_id = " +
                  std::to_string(id)),
              std::to_string(c.stored.size()))
        << c.name;
    Variant content;
    kernel_->Call<&IKernel::GetFileContent>(id, 4, content, result);
    ASSERT_EQ(result, 0) << c.name;
    ASSERT_TRUE(content.IsByteArray()) << c.name;
    EXPECT_EQ(content.LowBound(), 0);
    EXPECT_TRUE(content.Bytes() == c.stored) << c.name;
  }
  EXPECT_EQ(Run("select count(*) from pg_largeobject_metadata"), "0");
}

TEST_F(FilesTest, WritersChangeTheRowAndCommitTheMainSession) {
  const int32_t id = Insert(kEmptyCard + 3, Variant::ByteArray({1}), -1);
  const std::string row = "select concat_ws('|', doc_name, doc_descr, doc_kind, dockind_id,"
                          " doc_content_type, encode(doc_content, 'hex'),"
                          " coalesce(doc_descr_pack, 'NULL'), doc_content_pack)"
                          " from documents_tree where document_id = " + std::to_string(id);
  Run("update documents_tree set doc_descr_pack = 'p', doc_content_pack = 'p'"
      " where document_id = " + std::to_string(id));
  int32_t result = -5;
  kernel_->Call<&IKernel::UpdateFile>(id, Info({"new.txt", "Новое", 7}), -1, result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Run(row), "new.txt|Новое|7|18100|01|NULL|p");

  // Content type in another case; the packed and shown forms are emptied.
  kernel_->Call<&IKernel::UpdateFileContent>(
      id, Info({"APPLICATION/PDF", Variant::ByteArray({0xAB, 0xCD})}), -1, result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Run(row), "new.txt|Новое|7|18100|abcd|NULL|");

  kernel_->Call<&IKernel::UpdateDocKind>(id, kQueryKind, result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Run(row), "new.txt|Новое|7|18200|18100|abcd|NULL|");

  // Unknown content type: no type; no content: the empty array.
  kernel_->Call<&IKernel::UpdateFileContent>(id, Info({"text/none", Variant::Null()}), -1, result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Run(row), "new.txt|Новое|7|18200||NULL|");
}

TEST_F(FilesTest, WritersRefuseMalformedInfoWithAProtocolLine) {
  struct Case {
    const char* operation;
    Variant info;
  };
  const int32_t id = 18003;
  for (const Case& c : {Case{"UpdateFile", Variant("new.txt")},
                        Case{"UpdateFile", Info({"a", "b"})},
                        Case{"UpdateFileContent", Info({"application/pdf", "not bytes"})},
                        Case{"InsertFile", Info({"a", "b", "application/pdf"})}}) {
    int32_t result = -5, new_id = 0;
    const std::string op = c.operation;
    if (op == "UpdateFile") kernel_->Call<&IKernel::UpdateFile>(id, c.info, -1, result);
    if (op == "UpdateFileContent") kernel_->Call<&IKernel::UpdateFileContent>(id, c.info, -1, result);
    if (op == "InsertFile") kernel_->Call<&IKernel::InsertFile>(kCard, c.info, new_id, -1, result);
    EXPECT_EQ(result, -201) << op;
    EXPECT_TRUE(ProtocolHas("Error during " + op + " : ")) << op;
  }
  EXPECT_EQ(Run("select doc_name from documents_tree where document_id = 18003"), "scan.pdf");
}

TEST_F(FilesTest, DeleteOnANumberedSessionCommitsTheMainSessionAndLeavesTheDeletePending) {
  const int32_t id = Insert(kEmptyCard + 4, Variant(), -1);
  ASSERT_EQ(Exec("Kernel", "insert into documents_tree (document_id, parent, doc_name)"
                           " values (18030, 18014, 'pending')"),
            0);
  int32_t result = -5;
  kernel_->Call<&IKernel::DeleteFile>(id, 6, result);
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(Committed(18030));   // the main session was committed
  EXPECT_TRUE(Committed(id));      // the delete waits on DocFormz6
  EXPECT_FALSE(SessionSees("DocFormz6", id));
  Exec("DocFormz6", "rollback");

  kernel_->Call<&IKernel::DeleteFile>(id, -1, result);
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(Committed(id));
}

TEST_F(FilesTest, QueryListShowsEveryQueryToRole847AndListedOnesToOthers) {
  Variant list;
  int32_t result = -5;
  kernel_->Call<&IKernel::GetQueryList>(list, kQueryKind, result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(TableRows(list), (std::vector<std::string>{"18020|Для роли|1|0",
                                                       "18021|Для читателя|2|0",
                                                       "18022|Ничей|3|0"}));

  auto reader = server_.NewKernel();
  ASSERT_EQ(LogIn(*reader, "reader", "secret").result, 0);
  list = Variant();
  reader->Call<&IKernel::GetQueryList>(list, kQueryKind, result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(TableRows(list), (std::vector<std::string>{"18020|Для роли|1|3",
                                                       "18021|Для читателя|2|4"}));
  reader->Call<&IKernel::GetQueryList>(list, kQueryKind + 1, result);
  EXPECT_EQ(result, -202);
  reader->Call<&IKernel::DisconnectUser>();
}

}  // namespace
}  // namespace talvex::kernel
