// The administrator's monitor over IIOP against the test server: connected clients and the
// memory row, one client's details, ending a client's sessions, the server log, the program's
// own log file and the configured services.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "server/core/log/log_file.h"
#include "server/core/tables/any_array.h"
#include "server/kernel/tests/kernel_control.h"
#include "server/kernel/tests/kernel_server.h"

namespace talvex::kernel {
namespace {

namespace fs = std::filesystem;
using remote::IKernel;
using testing::LogIn;
using testing::TableRows;

class UsersTest : public testing::LoggedInTest {
 protected:
  std::unique_ptr<remote::TKernelStub> Other(int32_t* usernum) {
    auto other = server_.NewKernel();
    const testing::Registration r = LogIn(*other, testing::kAdminLogin, testing::kAdminPassword);
    EXPECT_EQ(r.result, 0);
    *usernum = r.usernum;
    return other;
  }
  // Cell `col` of every row.
  static std::vector<std::string> Column(const Variant& list, size_t col) {
    std::vector<std::string> cells;
    for (const std::string& row : TableRows(list)) {
      size_t at = 0;
      for (size_t i = 0; i < col; ++i) at = row.find('|', at) + 1;
      cells.push_back(row.substr(at, row.find('|', at) - at));
    }
    return cells;
  }
  // How many sessions carry the action label, waited for up to 5 s to become `expected`.
  static int SessionsLabelled(const std::string& action, int expected) {
    int count = -1;
    for (int i = 0; i < 50; ++i) {
      count = std::stoi(Run("select count(*) from v$session where action = '" + action + "'"));
      if (count == expected) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return count;
  }
};

bool Contains(const std::vector<std::string>& cells, const std::string& cell) {
  return std::find(cells.begin(), cells.end(), cell) != cells.end();
}

TEST_F(UsersTest, UserListShowsTheClientsAndTheMemoryRow) {
  int32_t other_num = -1;
  auto other = Other(&other_num);
  Variant list, memory;
  int32_t res = -5;
  kernel_->Call<&IKernel::GetUsrList>(list, memory, res);
  EXPECT_EQ(res, 0);
  const std::vector<std::string> numbers = Column(list, 0);
  EXPECT_TRUE(Contains(numbers, std::to_string(usernum_)));
  EXPECT_TRUE(Contains(numbers, std::to_string(other_num)));

  core::TAnyArray row = core::TAnyArray::CreateFromVariant(memory, true, core::NullAware::kOn);
  ASSERT_EQ(row.Count(), 1);
  ASSERT_EQ(row.TypesCount(), 9);
  EXPECT_EQ(row.Types(0), core::akFloat);
  for (int32_t c = 1; c < 9; ++c) EXPECT_EQ(row.Types(c), core::akInteger) << c;
  EXPECT_GT(row.GetValue(0, 1).ToInt32(), 0);  // total physical memory
  EXPECT_EQ(row.GetValue(0, 8).ToInt32(), 0);
  other->Call<&IKernel::DisconnectUser>();
}

TEST_F(UsersTest, UserInfoHoldsTheProtocolUntilTheClientDisconnects) {
  int32_t other_num = -1;
  auto other = Other(&other_num);
  Variant info;
  int32_t res = -5;
  kernel_->Call<&IKernel::GetUsrInfo>(other_num, "ignored", info, res);
  EXPECT_EQ(res, 0);
  ASSERT_EQ(Column(info, 0), std::vector<std::string>{"admin"});
  EXPECT_NE(TableRows(info)[0].find("\r\n"), std::string::npos);  // the protocol's lines

  other->Call<&IKernel::DisconnectUser>();
  kernel_->Call<&IKernel::GetUsrInfo>(other_num, "", info, res);
  EXPECT_EQ(res, 0);
  EXPECT_EQ(TableRows(info)[0].find("\r\n"), std::string::npos);
}

TEST_F(UsersTest, DropUserEndsOnlyTheSessionsOfTheClientNamed) {
  int32_t other_num = -1;
  auto other = Other(&other_num);
  const std::string ulog = Run("select max(ulog_id) from user_log where usernum = " +
                               std::to_string(other_num));
  ASSERT_GE(SessionsLabelled(ulog, 1), 1);
  const std::string main_action =
      Run("select action from v$session where client_info = 'MASTER/Ядро системы'");
  ASSERT_FALSE(main_action.empty());

  int32_t res = -5;
  kernel_->Call<&IKernel::DropUser>(main_action, res);  // the server's own session stays
  EXPECT_EQ(res, 0);
  kernel_->Call<&IKernel::DropUser>("' or 1=1 --", res);  // a value, never SQL
  EXPECT_EQ(res, 0);
  EXPECT_EQ(SessionsLabelled(main_action, 1), 1);
  EXPECT_GE(SessionsLabelled(ulog, 1), 1);

  kernel_->Call<&IKernel::DropUser>(ulog, res);
  EXPECT_EQ(res, 0);
  EXPECT_EQ(SessionsLabelled(ulog, 0), 0);
  int32_t count = -1;
  kernel_->Call<&IKernel::HasMail>(count, res);  // the caller works on
  EXPECT_EQ(res, 0);
  other->Call<&IKernel::DisconnectUser>();
}

TEST_F(UsersTest, ProgramLogIsArchivedReadAndRestartsTheServerLog) {
  const fs::path own_log = fs::path(core::ProgramPath()).replace_extension(".log");
  const fs::path archive = fs::current_path() / "LOG";
  fs::remove(own_log);
  auto write = [&](const std::string& text) { std::ofstream(own_log, std::ios::binary) << text; };
  Variant content = Variant(1);

  // Absent: nothing to read, nothing archived, the same server log.
  kernel_->Call<&IKernel::GetProtokolMethod>(content);
  EXPECT_TRUE(content.IsEmpty());
  std::string before;
  int32_t res = -5;
  kernel_->Call<&IKernel::GetLog>(before, res);
  ASSERT_EQ(res, 0);
  kernel_->Call<&IKernel::NewProtocol>(res);
  EXPECT_EQ(res, 0);
  std::string log;
  kernel_->Call<&IKernel::GetLog>(log, res);
  EXPECT_EQ(log.substr(0, before.size()), before);  // the same file, grown
  EXPECT_NE(log.find("ОШИБКА : переноса протокола в архив протокола\r\n"), std::string::npos);
  EXPECT_EQ(log.find('\n', 0), log.find("\r\n", 0) + 1);  // lines end in CR LF

  // Present: read whole, then archived under the next free names, each time a new server log.
  std::vector<std::string> archived;
  for (const char* text : {"первый\n\x01\x02", "второй"}) {
    write(text);
    kernel_->Call<&IKernel::GetProtokolMethod>(content);
    ASSERT_TRUE(content.IsByteArray());
    EXPECT_EQ(std::string(content.Bytes().begin(), content.Bytes().end()), text);

    const std::string expected = core::FindFreeFileName(archive, "archive%d.log");
    kernel_->Call<&IKernel::NewProtocol>(res);
    EXPECT_EQ(res, 0);
    EXPECT_FALSE(fs::exists(own_log));
    {
      std::ifstream in(archive / expected, std::ios::binary);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), text) << expected;
    }
    archived.push_back(expected);
    kernel_->Call<&IKernel::GetLog>(log, res);
    EXPECT_EQ(log.find("ОШИБКА : переноса протокола"), std::string::npos);  // a new file
  }

  ASSERT_EQ(archived.size(), 2u);
  EXPECT_NE(archived[0], archived[1]);
  for (const std::string& name : archived) fs::remove(archive / name);

  // There but unreadable: the call fails.
  fs::create_directory(own_log);
  EXPECT_EQ(kernel_->Call<&IKernel::GetProtokolMethod>(content), orb::kStubFailure);
  fs::remove(own_log);
}

TEST_F(UsersTest, ConnectionListHoldsTheConfiguredServices) {
  Variant list;
  int32_t rcode = -5;
  kernel_->Call<&IKernel::GetConnectionList>(list, rcode);
  EXPECT_EQ(rcode, 0);
  EXPECT_EQ(TableRows(list), std::vector<std::string>{"Тестовая база|0"});
}

TEST_F(UsersTest, StrangersGetNotFound) {
  auto stranger = server_.NewKernel();
  Variant list, memory;
  int32_t res = -5;
  stranger->Call<&IKernel::GetUsrList>(list, memory, res);
  EXPECT_EQ(res, -202);
  stranger->Call<&IKernel::DropUser>("1", res);
  EXPECT_EQ(res, -202);
  stranger->Call<&IKernel::NewProtocol>(res);
  EXPECT_EQ(res, -202);
  std::string log = "x";
  stranger->Call<&IKernel::GetLog>(log, res);
  EXPECT_EQ(res, -202);
  EXPECT_EQ(log, "");
}

}  // namespace
}  // namespace talvex::kernel

namespace talvex::kernel {
namespace {

// A client lost without closing its connection (its machine gone silent) is the registry's:
// the sweep drops it, and the drop breaks its sessions, so what its held call took comes back.
TEST_F(UsersTest, AClientLostWithoutACloseLetsGoOfItsCallsMemoryOnceTheSweepDropsIt) {
  int32_t usernum = 0;
  auto lost = Other(&usernum);
  auto held = std::async(std::launch::async, [&lost] {
    Variant list, names;
    std::string emsg;
    int32_t result = 0;
    lost->Call<&IKernel::GetSqlTable>(
        "select case when g = 1 then repeat('x', 20000000) else 'y' end as name"
        " from generate_series(1, 2) g where g < 2 or pg_sleep(600)::text = ''",
        list, names, emsg, result);
    return emsg;
  });
  const auto held_kib = [this] {
    int32_t kib = 0;
    server_.Control().Call<&testing::IKernelControl::CallMemoryKib>(kib);
    return kib;
  };
  for (int i = 0; i < 600 && held_kib() < 19000; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_GE(held_kib(), 19000);  // the first row, held while the statement sleeps

  int32_t dropped = 0;
  server_.Control().Call<&testing::IKernelControl::Sweep>(1002, dropped);  // past 1,000 ticks inside its call
  EXPECT_GE(dropped, 1);
  ASSERT_EQ(held.wait_for(std::chrono::minutes(1)), std::future_status::ready);
  EXPECT_NE(held.get().find("ORA-01013"), std::string::npos);
  for (int i = 0; i < 600 && held_kib() != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(held_kib(), 0);
}

}  // namespace
}  // namespace talvex::kernel
