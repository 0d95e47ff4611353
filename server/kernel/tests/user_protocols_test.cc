// Protocol files and the change log of a registered client, over IIOP against the test server.
// The change log's fixture files are written by the users registry's own writer, in day
// folders of 2001 beside the test clients' protocol files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/text/datetime.h"
#include "server/core/log/log_file.h"
#include "server/core/users/user_protocol.h"
#include "server/core/users/users_registry.h"
#include "server/kernel/tests/branch_fixture.h"
#include "server/kernel/tests/kernel_server.h"
#include "server/kernel/tests/list_text.h"

namespace talvex::kernel {
namespace {

namespace fs = std::filesystem;
using remote::IKernel;
using testing::IdTable;
using testing::KernelServer;
using testing::TableRows;
using testing::LogIn;

class UserLogTest : public testing::LoggedInTest {
 protected:
  int32_t UserLog(const std::string& name, std::string& text) {
    int32_t rcode = 1;
    text = "unset";
    kernel_->Call<&IKernel::Get_UserLog>(name, text, rcode);
    return rcode;
  }
};

TEST_F(UserLogTest, ReadsOpenAndClosedProtocolsAndNothingElse) {
  std::string text;
  const std::string own = testing::ProtocolFile(server_.Db(), usernum_);
  ASSERT_EQ(UserLog(own, text), 0);
  EXPECT_TRUE(text.starts_with("---- USER File log created for user\"admin")) << text;
  EXPECT_TRUE(text.ends_with("\r\n"));

  // A registration that ended: its file now ends in "done", the old name still finds it.
  testing::AddBranchContacts();
  std::unique_ptr<remote::TKernelStub> other = server_.NewKernel();
  const testing::Registration r = LogIn(*other, "ivanov", testing::kIvanovPassword);
  ASSERT_EQ(r.result, 0);
  other->Call<&IKernel::DisconnectUser>();
  const std::string closed = testing::ProtocolFile(server_.Db(), r.usernum);
  ASSERT_FALSE(fs::exists(closed));
  ASSERT_EQ(UserLog(closed, text), 0);
  EXPECT_TRUE(text.starts_with("---- USER File log created for user\"ivanov")) << text;

  // The same file by a relative path with the clients' separators.
  const fs::path log = server_.dir() / "log";
  const std::string relative = fs::path(own).lexically_relative(log).string();
  std::string backslashed = relative;
  std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
  ASSERT_EQ(UserLog(backslashed, text), 0);
  EXPECT_TRUE(text.starts_with("---- USER File log created for user\"admin"));

  std::vector<std::string> refused = {"nobody(00-00-00).log", (server_.dir() / "talvex.reg").string(),
                                      "..\\talvex.reg", "/etc/passwd"};
  // Whatever lies in the log folder beside the protocols' day folders: the server log too.
  for (const fs::directory_entry& entry : fs::directory_iterator(log)) {
    if (!entry.is_regular_file()) continue;
    refused.push_back(entry.path().filename().string());
    refused.push_back(entry.path().string());
  }
  ASSERT_GT(refused.size(), 4u);
  for (const std::string& name : refused) {
    SCOPED_TRACE(name);
    EXPECT_EQ(UserLog(name, text), -202);
    EXPECT_EQ(text, "");
  }
}

// A user of another role reads the files of its own registrations only, by any of their names;
// the administrators' role reads every one.
TEST_F(UserLogTest, OrdinaryUsersReadTheirOwnProtocolsAndAdministratorsEveryOne) {
  Run("insert into clients_tree (ct_item_id, parent, display) values (3141, 1001, 'Делопроизводитель')"
      " on conflict do nothing");
  Run("insert into contacts (ct_item_id, login, password, user_role)"
      " values (3141, 'clerk', 'secret', 848) on conflict do nothing");
  std::unique_ptr<remote::TKernelStub> earlier = server_.NewKernel();
  const testing::Registration ended = LogIn(*earlier, "clerk", "secret");
  ASSERT_EQ(ended.result, 0);
  earlier->Call<&IKernel::DisconnectUser>();
  std::unique_ptr<remote::TKernelStub> clerk = server_.NewKernel();
  const testing::Registration open = LogIn(*clerk, "clerk", "secret");
  ASSERT_EQ(open.result, 0);
  const std::string own_open = testing::ProtocolFile(server_.Db(), open.usernum);
  const std::string own_ended = testing::ProtocolFile(server_.Db(), ended.usernum);
  const std::string admins = testing::ProtocolFile(server_.Db(), usernum_);
  const auto read = [](remote::TKernelStub& kernel, const std::string& name) {
    int32_t rcode = 1;
    std::string text = "unset";
    kernel.Call<&IKernel::Get_UserLog>(name, text, rcode);
    EXPECT_EQ(text.empty(), rcode != 0) << name;
    return rcode;
  };
  const fs::path log = server_.dir() / "log";
  struct Case {
    std::string name;
    int32_t clerk, admin;
  } cases[] = {
      {own_open, 0, 0},
      {own_ended, 0, 0},
      {core::FinishedProtocolName(own_ended).string(), 0, 0},
      {fs::path(own_ended).lexically_relative(log).string(), 0, 0},
      {admins, -202, 0},
      {fs::path(admins).lexically_relative(log).string(), -202, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(read(*clerk, c.name), c.clerk);
    EXPECT_EQ(read(*kernel_, c.name), c.admin);
  }
  clerk->Call<&IKernel::DisconnectUser>();
}

// Day folders of 5, 6 and 7 March 2001 and one whose name is no date; records of properties
// 5, 6 and 9.
class ChangeLogTest : public testing::LoggedInTest {
 protected:
  static void SetUpTestSuite() {
    core::SetLogFolder(KernelServer::Get().dir() / "client-log");
    const fs::path root = KernelServer::Get().dir() / "log" / "USERLOG";
    Write(root, text::EncodeDateTime(2001, 3, 5, 10, 0, 0, 0), "a", [](core::TUsers& u, int n) {
      Value(u, n, 101, 5, "пять", "верх");
      u.SQLUser(n, "**Модификация ссылки: ID=101 PROP=6", 123, false);
      u.SQLUser(n, "2000", 123, false);
      u.SQLUser(n, "1", 123, false);
      Value(u, n, 0, 5, "skipped", "x", "**Модификация значения: ID=abc PROP=5");
    });
    Write(root, text::EncodeDateTime(2001, 3, 6, 11, 0, 0, 0), "b",
          [](core::TUsers& u, int n) { Value(u, n, 102, 5, "шесть", ""); });
    // The first file of the 7th fails on its too large id; the next one still loads.
    Write(root, text::EncodeDateTime(2001, 3, 7, 12, 0, 0, 0), "c",
          [](core::TUsers& u, int n) { Value(u, n, 0, 5, "big", "", "**Модификация значения: ID=99999999999 PROP=5"); });
    Write(root, text::EncodeDateTime(2001, 3, 7, 12, 0, 1, 0), "d",
          [](core::TUsers& u, int n) { Value(u, n, 104, 9, "семь", ""); });
    const fs::path odd = root / "not-a-date";
    fs::create_directories(odd);
    fs::copy_file(root / "06-03-2001" / "b(11-00-00).log", odd / "b.log");
  }

  // A file of `login` written by a registry whose clock stands at `at`.
  template <typename Fill>
  static void Write(const fs::path& root, text::TDateTime at, const char* login, Fill fill) {
    core::TUsers users(root, nullptr, [at] { return at; });
    fill(users, users.AddUser(1, login, "", "", 0, "10.0.0.1"));
  }
  static void Value(core::TUsers& u, int n, int doc, int prop, const std::string& value,
                    const std::string& upper, const std::string& head = "") {
    u.SQLUser(n, head.empty() ? "**Модификация значения: ID=" + std::to_string(doc) +
                                    " PROP=" + std::to_string(prop)
                              : head,
              -1, false);
    for (const std::string& cell : {value, upper, std::string("низ")}) u.SQLUser(n, cell, -1, false);
  }

  int32_t Make(int from_day, int to_day, const Variant& props) {
    int32_t res = 1;
    kernel_->Call<&IKernel::MakeChangeLog>(text::EncodeDate(2001, 3, from_day),
                                           text::EncodeDate(2001, 3, to_day), props, res);
    return res;
  }
  int32_t ChangeLog(const std::string& sql, Variant& list) {
    int32_t res = 1;
    kernel_->Call<&IKernel::GetChangeLog>(sql, list, res);
    return res;
  }
  // The rows without their date (the protocol lines' own stamp, the time they were written).
  std::vector<std::string> Log() {
    Variant list;
    EXPECT_GE(ChangeLog("select * from modification_log order by document_id, docprop_id", list), 0);
    std::vector<std::string> rows = TableRows(list);
    for (std::string& row : rows) {
      row.resize(row.rfind('|'));
    }
    return rows;
  }
};

TEST_F(ChangeLogTest, RebuildsTheLogFromTheDaysAndPropertiesAsked) {
  ASSERT_EQ(Make(5, 5, IdTable({})), 0);
  EXPECT_EQ(Run("select count(*) from modification_log"
                " where date_modification between sysdate - 1 and sysdate + 1"), "2");
  EXPECT_EQ(Log(), (std::vector<std::string>{"5|101| пять| верх",
                                             "6|101| 2000| 1"}));

  ASSERT_EQ(Make(5, 6, IdTable({5, 7})), 0);
  EXPECT_EQ(Log(), (std::vector<std::string>{"5|101| пять| верх",
                                             "5|102| шесть|"}));

  ASSERT_EQ(Make(5, 6, IdTable({})), 0);
  Variant list;
  EXPECT_EQ(ChangeLog("select docprop_id, document_id, docprop_value, modification_kind,"
                      " date_modification from modification_log",
                      list),
            3);

  EXPECT_EQ(Make(7, 7, IdTable({})), -100);
  EXPECT_EQ(Log(), (std::vector<std::string>{"9|104| семь|"}));
  const std::vector<std::string> protocol =
      testing::LogLines(testing::ProtocolFile(server_.Db(), usernum_));
  EXPECT_TRUE(std::any_of(protocol.begin(), protocol.end(), [](const std::string& line) {
    return line.starts_with(" |Error during MakeChangeLog : ");
  }));

  // Nothing in the range: the log is emptied.
  ASSERT_EQ(Make(8, 9, IdTable({})), 0);
  EXPECT_TRUE(Log().empty());
}

TEST_F(ChangeLogTest, ChangeLogStatementMayOnlyRead) {
  ASSERT_EQ(Make(5, 5, IdTable({})), 0);
  Variant list;
  for (const char* sql : {"delete from modification_log returning *",
                          "select * from modification_log; delete from modification_log",
                          "with d as (delete from modification_log returning *) select * from d"}) {
    SCOPED_TRACE(sql);
    EXPECT_EQ(ChangeLog(sql, list), -201);
    EXPECT_TRUE(list.IsEmpty());
  }
  EXPECT_EQ(Log().size(), 2u);
  EXPECT_TRUE(ProtocolHas("0-1 Выполнено: Не могу получить лог модификаций : "));
}

TEST_F(ChangeLogTest, AnswersMinus202BeforeRegistration) {
  std::unique_ptr<remote::TKernelStub> fresh = server_.NewKernel();
  int32_t res = 1;
  fresh->Call<&IKernel::MakeChangeLog>(0.0, 1e6, IdTable({}), res);
  EXPECT_EQ(res, -202);
  Variant list;
  fresh->Call<&IKernel::GetChangeLog>("select * from modification_log", list, res);
  EXPECT_EQ(res, -202);
  std::string text;
  fresh->Call<&IKernel::Get_UserLog>("x.log", text, res);
  EXPECT_EQ(res, -202);
}

}  // namespace
}  // namespace talvex::kernel
