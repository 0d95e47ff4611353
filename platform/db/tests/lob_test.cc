#include <gtest/gtest.h>

#include <algorithm>

#include "platform/db/package_call.h"
#include "platform/db/tests/db_test_support.h"

namespace talvex::db::testing {
namespace {

constexpr size_t kMiB = 1 << 20;

// 1 MiB of every byte value; a text of 1 MiB with two-byte letters in it.
Bytes BigBytes() {
  Bytes b(kMiB);
  for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>((i * 7 + i / 256) & 0xff);
  return b;
}
std::string BigText() {
  std::string s;
  for (int i = 0; s.size() < kMiB; ++i) s += "строка " + std::to_string(i) + " 'quoted' \\ ;\n";
  return s;
}

class LobTest : public DbTest {
 protected:
  static void SetUpTestSuite() {
    DbTest::SetUpTestSuite();
    auto s = Connect();
    Run(*s, "create table lob_documents (document_id serial primary key, doc_content bytea, doc_content_view text)");
    database_->CreateSchema("lob_pkg");
    Run(*s,
        "create procedure lob_pkg.get_last_data(dat date, out voc$ text, out prop$ text, out \"return\" numeric) "
        "language plpgsql as $$ begin voc$ := repeat('в', 600000); prop$ := null; \"return\" := 1; end $$");
    Run(*s, "create function lob_pkg.clob_length(src text) returns numeric language sql as $$ select length(src) $$");
    s->Commit();
  }

  void SetUp() override { session_ = Connect(); }

  std::unique_ptr<Session> session_;
};

TEST_F(LobTest, LobValuesAreBoundInTheInsertAndReadWhole) {
  const Bytes bytes = BigBytes();
  const std::string text = BigText();
  Query insert(session_.get());
  insert.SetSQL(
      "insert into lob_documents (doc_content, doc_content_view) values (:content, :view) "
      "returning document_id into :id");
  insert.DeclareVariable("content", otBLOB);
  insert.DeclareVariable("view", otCLOB);
  insert.DeclareVariable("id", otInteger);
  insert.SetVariable("content", bytes);
  insert.SetVariable("view", text);
  insert.Execute();
  const Value id = insert.GetVariable("id");

  Query read(session_.get());
  read.SetSQL(
      "select doc_content, doc_content_view, dbms_lob.getlength(doc_content) size, "
      "dbms_lob.getlength(doc_content_view) chars from lob_documents where document_id = :id");
  read.DeclareVariable("id", otInteger);
  read.SetVariable("id", id);
  read.Execute();
  EXPECT_EQ(read.FieldType(0), otBLOB);
  EXPECT_TRUE(read.Field("DOC_CONTENT") == Value(bytes));
  EXPECT_TRUE(read.Field("DOC_CONTENT_VIEW") == Value(text));
  EXPECT_EQ(read.Field("SIZE").AsInteger(), static_cast<std::int64_t>(kMiB));

  // Emptied, then written by an update, as the old locator writes were.
  Query empty(session_.get());
  empty.SetSQL("update lob_documents set doc_content = empty_blob(), doc_content_view = empty_clob() where document_id = :id");
  empty.DeclareVariable("id", otInteger);
  empty.SetVariable("id", id);
  empty.Execute();
  read.Execute();
  EXPECT_EQ(read.Field("SIZE").AsInteger(), 0);
  EXPECT_EQ(read.Field("CHARS").AsInteger(), 0);
}

// Oracle's NULL for a zero-length string is not a LOB's rule: an empty BLOB or CLOB bind stays
// an empty LOB, in a statement, in a block and in a package call alike.
TEST_F(LobTest, ZeroLengthLobsStayEmptyNotNull) {
  Query insert(session_.get());
  insert.SetSQL(
      "insert into lob_documents (doc_content, doc_content_view) values (:content, :view) "
      "returning document_id, doc_content is null, doc_content_view is null into :id, :blob_null, :clob_null");
  insert.DeclareVariable("content", otBLOB);
  insert.DeclareVariable("view", otCLOB);
  for (const char* name : {"id", "blob_null", "clob_null"}) insert.DeclareVariable(name, otInteger);
  insert.SetVariable("content", Bytes{});
  insert.SetVariable("view", "");
  insert.Execute();
  EXPECT_EQ(insert.GetVariable("blob_null").AsInteger(), 0);
  EXPECT_EQ(insert.GetVariable("clob_null").AsInteger(), 0);

  Query block(session_.get());
  block.SetSQL("begin\n  :blob_null := case when :blob is null then 1 else 0 end;\n"
               "  :clob_null := case when :clob is null then 1 else 0 end;\n  :text_null := case when :text is null then 1 else 0 end;\nend;");
  block.DeclareVariable("blob", otBLOB);
  block.DeclareVariable("clob", otCLOB);
  block.DeclareVariable("text", otString);
  for (const char* name : {"blob_null", "clob_null", "text_null"}) block.DeclareVariable(name, otInteger);
  block.SetVariable("blob", Bytes{});
  block.SetVariable("clob", "");
  block.SetVariable("text", "");
  block.Execute();
  EXPECT_EQ(block.GetVariable("blob_null").AsInteger(), 0);
  EXPECT_EQ(block.GetVariable("clob_null").AsInteger(), 0);
  EXPECT_EQ(block.GetVariable("text_null").AsInteger(), 1);  // a string's rule is Oracle's

  PackageCall call(session_.get());
  call.Reset("LOB_PKG", "CLOB_LENGTH");
  call.SetResultType(otInteger);
  call.AddParameter("SRC", otCLOB);
  call.SetValue("SRC", "");
  call.Execute();
  EXPECT_FALSE(call.Result().IsNull());
  EXPECT_EQ(call.Result().AsInteger(), 0);
}

TEST_F(LobTest, LobsGoInAndOutOfBlocksAndPackageCalls) {
  const Bytes bytes = BigBytes();
  const std::string text = BigText();
  Query q(session_.get());
  q.SetSQL("begin\n  :blob_out := :blob_in;\n  :clob := :clob || 'end';\n  :chars := length(:clob);\nend;");
  q.DeclareVariable("blob_in", otBLOB);
  q.DeclareVariable("blob_out", otBLOB);
  q.DeclareVariable("clob", otCLOB);
  q.DeclareVariable("chars", otInteger);
  q.SetVariable("blob_in", bytes);
  q.SetVariable("clob", text);
  q.Execute();
  EXPECT_TRUE(q.GetVariable("blob_out") == Value(bytes));
  EXPECT_TRUE(q.GetVariable("clob") == Value(text + "end"));

  PackageCall call(session_.get());
  call.Reset("LOB_PKG", "GET_LAST_DATA");
  call.SetResultType(otFloat);
  call.AddParameter("DAT", otDate);
  call.AddParameter("VOC$", otCLOB, ParamMode::kOut);
  call.AddParameter("PROP$", otCLOB, ParamMode::kOut);
  call.SetValue("DAT", DateTime{45000});
  call.Execute();
  EXPECT_EQ(call.Result().AsInteger(), 1);
  EXPECT_EQ(call.Output("VOC$").AsString().size(), 1200000u);
  EXPECT_TRUE(call.Output("PROP$").IsNull());

  call.Reset("LOB_PKG", "CLOB_LENGTH");
  call.SetResultType(otInteger);
  call.AddParameter("SRC", otCLOB);
  call.SetValue("SRC", text);
  call.Execute();
  const auto characters = std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xc0) != 0x80; });
  EXPECT_EQ(call.Result().AsInteger(), characters);
  EXPECT_EQ(q.GetVariable("chars").AsInteger(), characters + 3);
}

}  // namespace
}  // namespace talvex::db::testing
