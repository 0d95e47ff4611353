// The glossary in doc_glossary on a database of the suite's own: new stems added with one
// commit of the session (which commits its other pending work), known stems added never, and
// clients adding the same stems at once getting one id each.
#include "server/directory/doc_glossary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/db/query.h"
#include "platform/testing/session_suite.h"
#include "server/fulltext/text_packer.h"

namespace talvex::directory {
namespace {

class DocGlossaryTest : public talvex::testing::SessionSuite {
 protected:
  // A session of its own on the suite's database.
  static std::shared_ptr<db::Session> NewSession() {
    auto session = std::make_shared<db::Session>();
    session->LogOn(talvex::testing::ServerRole(), "", database_->conninfo());
    return session;
  }
  // The first field of the first row, run on `session` ("" for none).
  static std::string Value(db::Session& session, const std::string& sql) {
    db::Query q(&session);
    q.SetSQL(sql);
    q.Execute();
    return q.Eof() ? "" : q.Field(0).AsString();
  }
  // A PackedText's codes.
  static std::vector<std::string> Codes(const std::string& packed) {
    std::vector<std::string> codes;
    std::istringstream words(packed);
    for (std::string code; words >> code;) codes.push_back(code);
    return codes;
  }
  // Committed rows as another session sees them.
  std::string Seen(const std::string& sql) { return Value(*observer_, sql); }

  void SetUp() override {
    session_ = NewSession();
    observer_ = NewSession();
    glossary_ = std::make_unique<DocGlossary>(session_);
    packer_ = std::make_unique<fulltext::TextPacker>(
        *glossary_, [this](const std::string& line) { lines_.push_back(line); });
  }

  std::shared_ptr<db::Session> session_, observer_;
  std::unique_ptr<DocGlossary> glossary_;
  std::unique_ptr<fulltext::TextPacker> packer_;
  std::vector<std::string> lines_;
};

TEST_F(DocGlossaryTest, ANewStemIsAddedAndCommittedWithTheSessionsOtherWork) {
  Value(*session_, "insert into doc_folders_forest (docfolder_id, docfolder_name) values (1, 'a')");
  const std::string packed = packer_->PackText("Новенькие словечки");
  EXPECT_EQ(Seen("select count(*) from doc_glossary where word in ('новеньк', 'словечк')"), "2");
  EXPECT_EQ(Seen("select count(*) from doc_folders_forest where docfolder_id = 1"), "1");
  EXPECT_NE(packed.find(' '), std::string::npos);
  EXPECT_EQ(packed.find("00000"), std::string::npos);

  // Known stems: nothing added, nothing committed.
  Value(*session_, "insert into doc_folders_forest (docfolder_id, docfolder_name) values (2, 'b')");
  const std::string count = Seen("select count(*) from doc_glossary");
  EXPECT_EQ(packer_->PackText("новенькая словечками"), packed);
  EXPECT_EQ(Seen("select count(*) from doc_glossary"), count);
  EXPECT_EQ(Seen("select count(*) from doc_folders_forest where docfolder_id = 2"), "0");
  session_->Rollback();
  EXPECT_TRUE(lines_.empty());
}

// The second client's insert meets the first's uncommitted stem: it waits for the commit and
// then takes that stem's id.
TEST_F(DocGlossaryTest, AStemAnotherClientJustAddedTakesItsId) {
  Value(*observer_, "insert into doc_glossary (word) values ('гонк')");
  const std::string first_id = Value(*observer_, "select system_id from doc_glossary where word = 'гонк'");
  const std::string waiter = Value(*session_, "select pg_backend_pid()");
  std::future<fulltext::GlossaryIds> second =
      std::async(std::launch::async, [this] { return glossary_->Insert({"гонк"}); });

  // Until the second client waits for the first one's row.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  auto monitor = NewSession();
  while (Value(*monitor, "select count(*) from pg_stat_activity where wait_event_type = 'Lock'"
                         " and pid = " + waiter) != "1") {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(second.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  observer_->Commit();
  const fulltext::GlossaryIds ids = second.get();
  ASSERT_EQ(ids.size(), 1u);
  EXPECT_EQ(std::to_string(ids[0]), first_id);
  EXPECT_EQ(Seen("select count(*) from doc_glossary where word = 'гонк'"), "1");
}

// Two clients packing texts of the same new stems in other word orders at once: neither waits
// for the other crosswise, and every word gets one code.
TEST_F(DocGlossaryTest, ClientsAddingTheSameStemsAtOnceNeverDeadlockAndShareTheirIds) {
  auto other_session = NewSession();
  DocGlossary other_glossary(other_session);
  std::vector<std::string> other_lines;
  fulltext::TextPacker other(other_glossary,
                             [&](const std::string& line) { other_lines.push_back(line); });
  for (int round = 0; round < 5; ++round) {
    const std::string suffix = "р" + std::to_string(round);
    std::string a_text, b_text;
    for (int i = 0; i < 300; ++i) {
      a_text += "слово" + std::to_string(i) + suffix + " ";
      b_text = "слово" + std::to_string(i) + suffix + " " + b_text;
    }
    std::future<std::string> b =
        std::async(std::launch::async, [&] { return other.PackText(b_text); });
    const std::string a = packer_->PackText(a_text);
    const std::string b_packed = b.get();
    EXPECT_EQ(a.find("00000"), std::string::npos);
    // The same words backwards: the same codes backwards.
    std::vector<std::string> a_codes = Codes(a), b_codes = Codes(b_packed);
    std::reverse(b_codes.begin(), b_codes.end());
    EXPECT_EQ(a_codes.size(), 300u);
    EXPECT_EQ(a_codes, b_codes) << round;
  }
  EXPECT_TRUE(lines_.empty()) << lines_.front();
  EXPECT_TRUE(other_lines.empty()) << other_lines.front();
  EXPECT_EQ(Seen("select count(*) - count(distinct word) from doc_glossary"), "0");
}

}  // namespace
}  // namespace talvex::directory
