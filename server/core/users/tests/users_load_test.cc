// Many clients at once against one registry while the sweep runs: nothing lost, no deadlock,
// every protocol line whole. Bounded: 200 clients of 50 calls each, a minute at most.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <regex>
#include <set>
#include <thread>

#include "server/core/users/tests/users_test_support.h"
#include "server/core/users/user_protocol.h"
#include "server/core/users/users_registry.h"

namespace talvex::core {
namespace {

constexpr int kClients = 200;
constexpr int kCalls = 50;
// Lines each call writes: start, a message with a line break (one line), lock, check, unlock,
// done, timing.
constexpr int kLinesPerCall = 7;

class UsersLoadTest : public testing::UsersFolderTest {};

TEST_F(UsersLoadTest, ConcurrentClientsAndSweep) {
  TUsers users(Root(), nullptr);
  std::atomic<bool> clients_done{false};
  std::vector<int> numbers(kClients, -1);

  auto run = [&] {
    // Fewer sweeps than the idle limit while the clients work: none of them may be dropped
    // for silence before it goes silent on purpose.
    std::thread sweeper([&] {
      for (int tick = 0; tick < TUsers::kIdleLimit - 40 && !clients_done; ++tick) {
        users.DropDeadUsers();
        users.IncrementTicks();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i) {
      clients.emplace_back([&, i] {
        // Pairs share a login, so names taken in the same second are fought over too.
        const int n = users.AddUser(i, "client" + std::to_string(i / 2), "Клиент " + std::to_string(i),
                                    "role", 0, "127.0.0.1");
        numbers[static_cast<size_t>(i)] = n;
        if (n < 0) return;
        for (int call = 0; call < kCalls; ++call) {
          users.NotifyByUser(n);
          users.SQLUser(n, "call " + std::to_string(call), 100 + i, true);
          users.WriteLog(n, "first half of " + std::to_string(call) + "\nsecond half", ' ');
          users.LockDoc(n, 1000 + i, 1);
          std::string holder;
          users.LockCheckDoc(n, 1000 + (i + 1) % kClients, holder, 1);
          users.UnlockDoc(n, 1000 + i, 1);
          users.SQLUser(n, "call " + std::to_string(call), 100 + i, false);
        }
        if (i % 2 == 0) users.DropUser(n, false);  // the odd ones fall silent
      });
    }
    for (std::thread& t : clients) t.join();
    clients_done = true;
    sweeper.join();
    // The silent ones are swept away.
    for (int tick = 0; tick <= TUsers::kIdleLimit + 1; ++tick) users.DropDeadUsers();
  };

  std::packaged_task<void()> task(run);
  std::future<void> finished = task.get_future();
  std::thread(std::move(task)).detach();
  if (finished.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    std::fprintf(stderr, "UsersLoadTest: no progress within 60 s (deadlock?)\n");
    std::abort();
  }

  ASSERT_EQ(users.EntryCount(), kClients);
  std::set<int> distinct(numbers.begin(), numbers.end());
  EXPECT_EQ(distinct.size(), static_cast<size_t>(kClients));
  EXPECT_EQ(*distinct.begin(), 0);
  EXPECT_EQ(users.GetCount(), 0);

  const std::regex header(R"(---- USER File log created for user"client\d+ IP:127\.0\.0\.1 " ----)");
  const std::regex line(R"([ ?!O] \d\d-[A-Z][a-z]{2}-\d{4} \d\d:\d\d:\d\d \S.*)");
  std::set<std::string> files;
  for (int i = 0; i < kClients; ++i) {
    SCOPED_TRACE(i);
    const int n = numbers[static_cast<size_t>(i)];
    const TUserInfo e = users.GetEntry(n);
    EXPECT_EQ(e.UserId, i);
    EXPECT_EQ(e.State, i % 2 == 0 ? usLoggedOff : usDropped);
    EXPECT_EQ(e.Protocol->Path().string(), FinishedProtocolName(e.LogFileName()).string());
    files.insert(e.Protocol->Path().string());

    std::ifstream in(e.Protocol->Path().string());
    std::string text;
    int count = 0;
    ASSERT_TRUE(std::getline(in, text));
    EXPECT_TRUE(std::regex_match(text, header)) << text;
    while (std::getline(in, text)) {
      ++count;
      EXPECT_TRUE(std::regex_match(text, line)) << text;
    }
    EXPECT_EQ(count, kCalls * kLinesPerCall + 1);  // and the end line
  }
  EXPECT_EQ(files.size(), static_cast<size_t>(kClients));
}

}  // namespace
}  // namespace talvex::core
