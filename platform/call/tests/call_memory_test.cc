#include "platform/call/call_memory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "platform/call/call_scope.h"

namespace talvex::call {
namespace {

constexpr std::int64_t kMiB = std::int64_t{1} << 20;

class CallMemoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetMemoryBytes(100 * kMiB);
    SetHolderSharePercent(25);
  }
  void TearDown() override {
    SetMemoryBytes(0);
    SetHolderSharePercent(0);
    EXPECT_EQ(MemoryInUse(), 0);
    EXPECT_EQ(OwnMemoryInUse(), 0);
  }
};

TEST_F(CallMemoryTest, OneHolderTakesItsShareAndLeavesTheRestToOthers) {
  auto greedy = std::make_shared<Holder>();
  Charge first(greedy);
  EXPECT_EQ(first.TryAdd(20 * kMiB), Refusal::kNone);
  Charge second(greedy);
  EXPECT_EQ(second.TryAdd(6 * kMiB), Refusal::kShare);  // 26 of its 25
  EXPECT_EQ(second.bytes(), 0);
  EXPECT_EQ(second.TryAdd(4 * kMiB), Refusal::kNone);

  Charge other(std::make_shared<Holder>());
  EXPECT_EQ(other.TryAdd(25 * kMiB), Refusal::kNone);
  EXPECT_EQ(greedy->bytes(), 24 * kMiB);
}

TEST_F(CallMemoryTest, HoldersTogetherStopAtTheTotal) {
  std::vector<std::unique_ptr<Charge>> charges;
  for (int i = 0; i < 4; ++i) {
    charges.push_back(std::make_unique<Charge>(std::make_shared<Holder>()));
    EXPECT_EQ(charges.back()->TryAdd(24 * kMiB), Refusal::kNone);
  }
  Charge fifth(std::make_shared<Holder>());
  EXPECT_EQ(fifth.TryAdd(5 * kMiB), Refusal::kTotal);
  EXPECT_EQ(fifth.holder()->bytes(), 0);  // a refusal leaves nothing taken
  charges.pop_back();
  EXPECT_EQ(fifth.TryAdd(5 * kMiB), Refusal::kNone);
}

TEST_F(CallMemoryTest, ASmallChargeIsGrantedWhateverTheUserHolds) {
  auto holder = std::make_shared<Holder>();
  Charge large(holder);
  EXPECT_EQ(large.TryAdd(25 * kMiB), Refusal::kNone);  // the whole share
  Charge probe(holder);
  EXPECT_EQ(probe.TryAdd(kAlwaysGranted), Refusal::kNone);
  EXPECT_EQ(probe.TryAdd(2 * kMiB), Refusal::kShare);  // past the small, it waits as any other
}

TEST_F(CallMemoryTest, TheServersOwnWorkIsCountedApartAndNeverRefused) {
  Charge own;  // no call on this thread
  EXPECT_EQ(own.TryAdd(500 * kMiB), Refusal::kNone);
  EXPECT_EQ(OwnMemoryInUse(), 500 * kMiB);
  EXPECT_EQ(MemoryInUse(), 0);
}

TEST_F(CallMemoryTest, AChargeGivesBackWhatItNoLongerHolds) {
  auto holder = std::make_shared<Holder>();
  Charge charge(holder);
  EXPECT_EQ(charge.TryAdd(20 * kMiB), Refusal::kNone);
  charge.Release(18 * kMiB);
  EXPECT_EQ(charge.bytes(), 2 * kMiB);
  EXPECT_EQ(holder->bytes(), 2 * kMiB);  // rounded up to the step
  EXPECT_EQ(charge.Set(30 * kMiB), Refusal::kShare);
  EXPECT_EQ(charge.Set(kMiB / 2), Refusal::kNone);
  EXPECT_EQ(holder->bytes(), kMiB);
}

TEST_F(CallMemoryTest, AChargeTakesTheHolderOfItsThreadsCall) {
  auto holder = std::make_shared<Holder>();
  {
    Scope call(holder, 7, true);
    EXPECT_TRUE(InClientCall());
    EXPECT_EQ(CurrentClientSocket(), 7);
    {
      Scope job(nullptr, -1, false, {5, "a step's statement"});  // nested: the server's own step inside the call
      Charge own;
      EXPECT_EQ(own.holder(), nullptr);
      EXPECT_EQ(CurrentStatementBound().seconds, 5);
    }
    EXPECT_EQ(CurrentStatementBound().seconds, 0);  // the call's again
    Charge charge;
    EXPECT_EQ(charge.TryAdd(kMiB), Refusal::kNone);
    EXPECT_EQ(holder->bytes(), kMiB);
  }
  EXPECT_FALSE(InClientCall());
  EXPECT_EQ(CurrentHolder(), nullptr);
  EXPECT_EQ(holder->bytes(), 0);
}

TEST_F(CallMemoryTest, WhatACallHoldsUntilItEndsGoesBackWithItsScope) {
  auto holder = std::make_shared<Holder>();
  EXPECT_EQ(HoldUntilCallEnds(kMiB), Refusal::kNone);  // no call: nothing taken
  EXPECT_EQ(MemoryInUse(), 0);
  {
    Scope call(holder, -1, true);
    EXPECT_EQ(HoldUntilCallEnds(10 * kMiB), Refusal::kNone);
    EXPECT_EQ(HoldUntilCallEnds(20 * kMiB), Refusal::kShare);
    EXPECT_EQ(holder->bytes(), 10 * kMiB);
  }
  EXPECT_EQ(holder->bytes(), 0);
}

// A task left for the end of the thread's call runs once as a user's scope ends (a registered
// client's call, a report job's: a scope with a holder), or earlier when the work is said done,
// never for the server's own work.
TEST_F(CallMemoryTest, ACallEndTaskRunsOnceAtTheEndOfAUsersCallAlone) {
  struct Counted : CallEndTask {
    int runs = 0;
    void CallEnded() noexcept override { ++runs; }
  };
  auto task = std::make_shared<Counted>();
  {
    Scope call(std::make_shared<Holder>(), 7, true);
    AtCallEnd(task);
    AtCallEnd(task);
  }
  EXPECT_EQ(task->runs, 1);
  {
    Scope job(std::make_shared<Holder>(), -1, false, {5, "a report job's statement"});
    AtCallEnd(task);
  }
  EXPECT_EQ(task->runs, 2);
  {
    // The work done, before the reply: at once; noted again after, at the scope's end.
    Scope call(std::make_shared<Holder>(), 7, true);
    AtCallEnd(task);
    EndUsersWork();
    EXPECT_EQ(task->runs, 3);
    EndUsersWork();
    EXPECT_EQ(task->runs, 3);
    AtCallEnd(task);
  }
  EXPECT_EQ(task->runs, 4);
  {
    Scope own(nullptr, -1, false, {5, "a step's statement"});
    AtCallEnd(task);
  }
  AtCallEnd(task);  // no scope
  EXPECT_EQ(task->runs, 4);
}

// A reply's bytes charged while they were made are held until the call ends without being
// counted twice; a charge moved from stays its holder's, so that nothing it takes later goes
// unrefused.
TEST_F(CallMemoryTest, AChargeHandedToTheCallsEndIsCountedOnce) {
  auto holder = std::make_shared<Holder>();
  auto another = std::make_shared<Holder>();
  {
    Scope call(holder, -1, true);
    Charge made;
    EXPECT_EQ(made.TryAdd(20 * kMiB), Refusal::kNone);
    Charge moved(std::move(made));
    EXPECT_EQ(made.bytes(), 0);
    EXPECT_EQ(made.TryAdd(6 * kMiB), Refusal::kShare);  // still the holder's: 26 of its 25
    HoldUntilCallEnds(moved);  // all 20 of the 25: no second count
    EXPECT_EQ(moved.bytes(), 0);
    EXPECT_EQ(holder->bytes(), 20 * kMiB);
    EXPECT_EQ(HoldUntilCallEnds(6 * kMiB), Refusal::kShare);
    Charge other(another);  // the charge of another holder stays that holder's until the end
    EXPECT_EQ(other.TryAdd(10 * kMiB), Refusal::kNone);
    HoldUntilCallEnds(other);
    EXPECT_EQ(other.bytes(), 0);
    EXPECT_EQ(another->bytes(), 10 * kMiB);
  }
  EXPECT_EQ(holder->bytes(), 0);
  EXPECT_EQ(another->bytes(), 0);
  Charge outside(holder);
  EXPECT_EQ(outside.TryAdd(kMiB), Refusal::kNone);
  HoldUntilCallEnds(outside);  // no call: it keeps them
  EXPECT_EQ(outside.bytes(), kMiB);
}

// A contact's calls in flight: each kind stops at the bound, neither refuses the other, and
// calls entering together never pass it.
TEST(HolderCallsTest, EachKindStopsAtItsBoundWithoutRefusingTheOther) {
  Holder holder("contact 7");
  EXPECT_EQ(holder.name(), "contact 7");
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(holder.TryEnterCall(CallKind::kOrdinary, 3));
  EXPECT_FALSE(holder.TryEnterCall(CallKind::kOrdinary, 3));
  EXPECT_EQ(holder.CallsInFlight(CallKind::kOrdinary), 3);  // a refusal takes nothing
  EXPECT_TRUE(holder.TryEnterCall(CallKind::kUpkeep, 3));
  holder.LeaveCall(CallKind::kOrdinary);
  EXPECT_TRUE(holder.TryEnterCall(CallKind::kOrdinary, 3));
  EXPECT_TRUE(holder.TryEnterCall(CallKind::kOrdinary, 0));  // no bound
  EXPECT_EQ(holder.CallsInFlight(CallKind::kOrdinary), 4);

  Holder crowded;
  std::atomic<int> in_flight{0}, most_seen{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        if (!crowded.TryEnterCall(CallKind::kOrdinary, 2)) continue;
        const int now = ++in_flight;
        int seen = most_seen.load();
        while (now > seen && !most_seen.compare_exchange_weak(seen, now)) {
        }
        --in_flight;
        crowded.LeaveCall(CallKind::kOrdinary);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_LE(most_seen.load(), 2);
  EXPECT_EQ(crowded.CallsInFlight(CallKind::kOrdinary), 0);
}

// A contact's live objects: places stop at the bound and come back with their objects; an
// object that registers again with the same contact keeps its one place, and with another one
// moves it.
TEST(ObjectPlaceTest, PlacesStopAtTheBoundAndComeBackWithTheirObjects) {
  auto contact = std::make_shared<Holder>("contact 7");
  std::vector<ObjectPlace> objects;
  for (int i = 0; i < 3; ++i) {
    std::optional<ObjectPlace> place = ObjectPlace::Take(contact, 3);
    ASSERT_TRUE(place.has_value());
    objects.push_back(std::move(*place));
  }
  EXPECT_FALSE(ObjectPlace::Take(contact, 3).has_value());
  EXPECT_EQ(contact->Objects(), 3);  // a refusal takes nothing
  EXPECT_TRUE(ObjectPlace::Take(contact, 0).has_value());  // no bound; goes at once
  EXPECT_EQ(contact->Objects(), 3);

  // Registering again: not refused for its own place, and counted once.
  std::optional<ObjectPlace> again = ObjectPlace::Take(contact, 3, objects.back());
  ASSERT_TRUE(again.has_value());
  objects.back() = std::move(*again);
  EXPECT_EQ(contact->Objects(), 3);

  // Registering with another contact: its place there, the first contact's given back.
  auto other = std::make_shared<Holder>("contact 8");
  std::optional<ObjectPlace> moved = ObjectPlace::Take(other, 3, objects.back());
  ASSERT_TRUE(moved.has_value());
  objects.back() = std::move(*moved);
  EXPECT_EQ(contact->Objects(), 2);
  EXPECT_EQ(other->Objects(), 1);
  EXPECT_TRUE(ObjectPlace::Take(contact, 3).has_value());

  objects.clear();
  EXPECT_EQ(contact->Objects(), 0);
  EXPECT_EQ(other->Objects(), 0);
  EXPECT_EQ(ObjectPlace::Take(nullptr, 3)->holder(), nullptr);  // no contact: nothing counted
}

}  // namespace
}  // namespace talvex::call
