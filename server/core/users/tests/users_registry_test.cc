/*
 * Tests the users registry TUsers, run against a clock that stays fixed until the test moves it
 * and a fresh folder for each test. The tests cover registration and its protocol file, lookups by
 * number and user id, the sweep that drops idle and hung clients, document locks, mail counters,
 * and the list and info rows. Numbers come back in the order of addition from 0, so a test can
 * name the next free number, or one past the end, as a literal. Protocol and server-log lines are
 * compared through StampFreeLines, with their timestamps removed.
 */
#include "server/core/users/users_registry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "server/core/users/tests/users_test_support.h"
#include "server/core/users/user_protocol.h"

namespace talvex::core {
namespace {

using testing::StampFreeLines;
namespace fs = std::filesystem;

class UsersRegistryTest : public testing::UsersFolderTest {
 protected:
  // The base class is built first, so dir_ and now_ already exist when users_ is made. The clock
  // lambda reads now_ at each call, so a test that moves now_ (as Lists does) moves the registry's
  // time. The root dir_/USERLOG is the same path Root() gives.
  UsersRegistryTest() : users_(dir_ / "USERLOG", nullptr, [this] { return now_; }) {}

  int Add(const std::string& login, int32_t user_id = 7, const std::string& display = "Иванов") {
    return users_.AddUser(user_id, login, display, "Оператор", 0, "10.0.0.1");
  }
  // Asks the writer for its current path, so after DropUser this reads the renamed "done" file and
  // not the .log name.
  std::vector<std::string> Protocol(int number) {
    return StampFreeLines(users_.GetEntry(number).Protocol->Path().string());
  }
  // Only sweeps; the registry's own Ticks() counter is moved separately by IncrementTicks.
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) users_.DropDeadUsers();
  }

  TUsers users_;
};

// The clock gives the date folder 10-12-2026 and the stamp (19-33-27) in the file name. Mail count
// 3 makes HasMail true.
TEST_F(UsersRegistryTest, AddUserMakesAnActiveEntryWithItsProtocol) {
  const int n = users_.AddUser(42, "a_login_longer_than_twenty", "Петров", "Админ", 3,
                               "192.168.100.200:65000-extra");
  ASSERT_EQ(n, 0);
  TUserInfo e = users_.GetEntry(n);
  EXPECT_EQ(e.UserId, 42);
  // The stored login keeps 20 characters of the 26 given.
  EXPECT_EQ(e.Login(), "a_login_longer_than_");
  // The stored address keeps 23 characters: 15 for the host, 6 for ":65000" and 2 for "-e".
  EXPECT_EQ(e.Address(), "192.168.100.200:65000-e");
  EXPECT_EQ(e.State, usActive);
  EXPECT_EQ(e.StartTime, now_);
  EXPECT_EQ(e.LoginTime, now_);
  EXPECT_EQ(e.MailCount, 3);
  EXPECT_TRUE(e.HasMail);
  EXPECT_EQ(e.Role(), "Админ");
  EXPECT_EQ(e.Display(), "Петров");
  // Named after the login as given; the address as kept.
  EXPECT_EQ(std::string(e.LogFileName()),
            (Root() / "10-12-2026" / "a_login_longer_than_twenty(19-33-27).log").string());
  EXPECT_EQ(e.Protocol->Path().string(), std::string(e.LogFileName()));
  // The peer host, set later, joins the texts and leaves the others as they were.
  EXPECT_FALSE(users_.RegisteredFrom(n, 42, ""));
  // Before this call the empty host did not count as a match. After it, RegisteredFrom needs both
  // the user id and the host to match.
  users_.SetPeerHost(n, "10.0.0.7");
  const TUserInfo joined = users_.GetEntry(n);
  EXPECT_EQ(joined.PeerHost(), "10.0.0.7");
  EXPECT_EQ(joined.Login(), e.Login());
  EXPECT_EQ(joined.Display(), "Петров");
  EXPECT_EQ(joined.LogFileName(), e.LogFileName());
  EXPECT_TRUE(users_.RegisteredFrom(n, 42, "10.0.0.7"));
  EXPECT_FALSE(users_.RegisteredFrom(n, 42, "10.0.0.8"));
  EXPECT_FALSE(users_.RegisteredFrom(n, 43, "10.0.0.7"));
  // The header is the only line so far. It has the full login but the shortened address.
  EXPECT_EQ(Protocol(n), std::vector<std::string>{
                             "---- USER File log created for user\"a_login_longer_than_twenty "
                             "IP:192.168.100.200:65000-e \" ----"});
  EXPECT_EQ(users_.GetCount(), 1);
  EXPECT_EQ(Add("second"), 1);
  EXPECT_EQ(users_.GetCount(), 2);

  // Cut at characters, not bytes.
  const int cyr = users_.AddUser(1, "пользователь_с_длинным_именем", "", "", 0, "");
  // 18 Cyrillic letters and 2 underscores make 20 characters. In UTF-8 that is 38 bytes, where a
  // cut at 20 bytes would keep only 10 letters.
  EXPECT_EQ(users_.GetEntry(cyr).Login(), "пользователь_с_длинн");
}

// A regular file where the root folder should be means no date folder can be made beneath it.
TEST_F(UsersRegistryTest, AddUserFailsWhenTheProtocolCannotBeMade) {
  std::ofstream(dir_ / "USERLOG") << "a file where the folder should be";
  // The count is taken first, so ServerLog(before) returns only the lines written by the failing
  // call.
  const size_t before = ServerLogSize();
  EXPECT_EQ(Add("ivanov"), -1);
  EXPECT_EQ(users_.EntryCount(), 0);
  std::vector<std::string> log = ServerLog(before);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].rfind("?|USRMGR : Error during AddUser() : ", 0), 0u) << log[0];
}

TEST_F(UsersRegistryTest, EntryLookups) {
  const int a = Add("a", 17);
  const int b = Add("b", 18);
  users_.DropUser(b, false);

  // EnsureUser: the same number for its own contact (any state), a new unknown client else.
  EXPECT_EQ(users_.EnsureUser(a, 17), a);
  EXPECT_EQ(users_.EnsureUser(b, 18), b);
  // A negative number with a known user id is not turned into a new entry.
  EXPECT_EQ(users_.EnsureUser(-1, 17), -1);
  // The user id does not match entry a, so this makes entry 2. Its login and display are the id as
  // text, and its role and address are "unknown".
  const int c = users_.EnsureUser(a, 42);
  EXPECT_EQ(c, 2);
  TUserInfo e = users_.GetEntry(c);
  EXPECT_EQ(e.UserId, 42);
  EXPECT_EQ(e.Login(), "42");
  EXPECT_EQ(e.Display(), "42");
  EXPECT_EQ(e.Role(), "unknown");
  EXPECT_EQ(e.Address(), "unknown");
  EXPECT_EQ(users_.EnsureUser(99, 5), 3);  // beyond the list: a new entry too
  EXPECT_EQ(users_.EntryCount(), 4);

  struct Case {
    int number;
    int32_t user_id;
    bool check, active;
    int32_t id;  // GetUserId(number)
  };
  // For a with the wrong id 18, both checks fail, yet GetUserId still answers 17 by number alone.
  // For the ended entry b, CheckUser passes but IsActiveUser fails and GetUserId gives -1. Numbers
  // -1 and 50 are outside the list.
  const Case cases[] = {
      {a, 17, true, true, 17},   {a, 18, false, false, 17}, {b, 18, true, false, -1},
      {-1, 17, false, false, -1}, {50, 17, false, false, -1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.number);
    EXPECT_EQ(users_.CheckUser(k.number, k.user_id), k.check);
    EXPECT_EQ(users_.IsActiveUser(k.number, k.user_id), k.active);
    EXPECT_EQ(users_.GetUserId(k.number), k.id);
    // RegistrationEnded is true exactly where GetUserId gives -1, both for ended entries and for
    // numbers outside the list.
    EXPECT_EQ(users_.RegistrationEnded(k.number), k.id == -1);
  }

  std::string login = "kept";
  // For an ended entry the output string is left as it was, not cleared.
  EXPECT_FALSE(users_.GetUserName(b, login));
  EXPECT_EQ(login, "kept");
  EXPECT_TRUE(users_.GetUserName(a, login));
  EXPECT_EQ(login, "a");

  // The index accessors refuse a number out of range instead of reading past the list.
  users_.SetUlogId(a, 555);
  EXPECT_EQ(users_.GetUlogId(a), 555);
  // Entries are 0 to 3 here, so -1 and 4 are both out of range.
  EXPECT_THROW(users_.GetUlogId(-1), std::out_of_range);
  EXPECT_THROW(users_.SetUlogId(4, 1), std::out_of_range);
  EXPECT_THROW(users_.GetLogFileName(4), std::out_of_range);
  EXPECT_THROW(users_.GetEntry(4), std::out_of_range);
}

TEST_F(UsersRegistryTest, SweepDropsIdleAndHungClients) {
  struct Case {
    const char* name;
    bool executing;
    int survives;  // ticks after which the client is still active; the next one drops it
  };
  // survives is the limit plus one. Reaching that count is allowed, and the sweep after it drops
  // the client.
  const Case cases[] = {{"idle", false, TUsers::kIdleLimit + 1},
                        {"executing", true, TUsers::kExecutingLimit + 1}};
  // Entries build up across cases. The idle client from the first case is already dropped, so the
  // second case's sweeps skip it and count only their own drop.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int n = Add(c.name);
    // Marks the client as inside a call, so kExecutingLimit applies to it instead of kIdleLimit.
    if (c.executing) users_.SQLUser(n, "long call", 5, true);
    Ticks(c.survives);
    // NotifyByUser answers the state and sets the idle count back to 0.
    EXPECT_EQ(users_.NotifyByUser(n), usActive);
    Ticks(c.survives);  // the keep-alive above started the count again
    EXPECT_EQ(users_.GetEntry(n).State, usActive);
    EXPECT_EQ(users_.GetEntry(n).IdleTicks, c.survives);
    EXPECT_EQ(users_.DropDeadUsers(), 1);
    TUserInfo e = users_.GetEntry(n);
    EXPECT_EQ(e.State, usDropped);
    // The clock is fixed, so the drop time equals now_ exactly.
    EXPECT_EQ(e.LogoffTime, now_);
    // The protocol ends with the crash line, under its finished name.
    EXPECT_EQ(e.Protocol->Path().string(), FinishedProtocolName(e.LogFileName()).string());
    // The .log file was renamed, not copied.
    EXPECT_FALSE(fs::exists(e.LogFileName()));
    EXPECT_EQ(Protocol(n).back(), "?|Аварийное отключение.");
  }
  // GetCount counts only active entries, so both dropped clients leave 0.
  EXPECT_EQ(users_.GetCount(), 0);
  EXPECT_EQ(users_.DropDeadUsers(), 0);
}

TEST_F(UsersRegistryTest, SweepCountsItsDrops) {
  const int idle1 = Add("idle1");
  const int busy = Add("busy");  // inside a call: the idle limit does not apply
  const int idle2 = Add("idle2");
  const int alive = Add("alive");
  const int gone = Add("gone");
  users_.SQLUser(busy, "call", 1, true);
  users_.DropUser(gone, false);
  // After these sweeps idle1, idle2 and alive are at kIdleLimit + 1 and busy is at the same count.
  // gone, already ended, stays at 0.
  Ticks(TUsers::kIdleLimit + 1);
  users_.NotifyByUser(alive);
  // Five entries were added and gone has ended, which leaves four.
  EXPECT_EQ(users_.GetCount(), 4);
  EXPECT_EQ(users_.DropDeadUsers(), 2);
  EXPECT_EQ(users_.GetEntry(idle1).State, usDropped);
  EXPECT_EQ(users_.GetEntry(idle2).State, usDropped);
  EXPECT_EQ(users_.GetEntry(busy).State, usActive);
  // busy is still counted while inside its call, one more than the others after this sweep, but
  // the larger executing limit keeps it active.
  EXPECT_EQ(users_.GetEntry(busy).IdleTicks, TUsers::kIdleLimit + 2);
  // The keep-alive set alive to 0, and this sweep raised it to 1.
  EXPECT_EQ(users_.GetEntry(alive).IdleTicks, 1);
  EXPECT_EQ(users_.GetEntry(gone).State, usLoggedOff);  // ended entries are left alone
  EXPECT_EQ(users_.GetEntry(gone).IdleTicks, 0);
  EXPECT_EQ(users_.GetCount(), 2);

  // The end of the call restarts the count and the idle limit applies again.
  users_.SQLUser(busy, "call", 1, false);
  // Ending the call sets the idle count to 0 and clears Executing.
  EXPECT_EQ(users_.GetEntry(busy).IdleTicks, 0);
  EXPECT_FALSE(users_.GetEntry(busy).Executing);
}

TEST_F(UsersRegistryTest, SweepEndsAfterAHungClient) {
  const int before = Add("before");
  const int hung = Add("hung");
  const int after = Add("after");
  const int alive = Add("alive");
  users_.SQLUser(hung, "call", 1, true);
  // before, after and alive keep signalling while hung's count grows ...
  for (int i = 0; i < TUsers::kExecutingLimit - TUsers::kIdleLimit; ++i) {
    // Each keep-alive comes before the sweep, so these three end each round at 1 while hung gains
    // one per sweep.
    for (int n : {before, after, alive}) users_.NotifyByUser(n);
    users_.DropDeadUsers();
  }
  // The three restart at 0 here. hung now stands at kExecutingLimit - kIdleLimit.
  for (int n : {before, after, alive}) users_.NotifyByUser(n);
  // ... until all three of before, hung and after are due in the same tick.
  for (int i = 0; i <= TUsers::kIdleLimit; ++i) {
    users_.NotifyByUser(alive);
    users_.DropDeadUsers();
  }
  // The last sweep left alive at 1. This keep-alive sets it back to 0, which shows that the next
  // sweep never reaches it.
  users_.NotifyByUser(alive);
  ASSERT_EQ(users_.GetEntry(hung).IdleTicks, TUsers::kExecutingLimit + 1);
  ASSERT_EQ(users_.GetEntry(before).IdleTicks, TUsers::kIdleLimit + 1);
  ASSERT_EQ(users_.GetEntry(after).IdleTicks, TUsers::kIdleLimit + 1);
  ASSERT_EQ(users_.GetCount(), 4);

  // The hung client ends the tick: before is dropped but not counted, after and alive are not
  // even visited.
  EXPECT_EQ(users_.DropDeadUsers(), 1);
  EXPECT_EQ(users_.GetEntry(before).State, usDropped);
  EXPECT_EQ(users_.GetEntry(hung).State, usDropped);
  EXPECT_EQ(users_.GetEntry(after).State, usActive);
  // Its count stays at kIdleLimit + 1: the sweep stopped before this entry, so it was not raised.
  EXPECT_EQ(users_.GetEntry(after).IdleTicks, TUsers::kIdleLimit + 1);
  EXPECT_EQ(users_.GetEntry(alive).IdleTicks, 0);
  EXPECT_EQ(users_.DropDeadUsers(), 1);  // the next tick takes after
  EXPECT_EQ(users_.GetEntry(after).State, usDropped);
  EXPECT_EQ(users_.GetEntry(alive).IdleTicks, 1);
}

TEST_F(UsersRegistryTest, NotifyByUserAnswersTheState) {
  const int active = Add("active");
  const int off = Add("off");
  const int dropped = Add("dropped");
  // Five sweeps come before the drops, so off and dropped end with idle count 5.
  Ticks(5);
  users_.DropUser(off, false);
  // true is the crash variant: the entry is left dropped instead of logged off.
  users_.DropUser(dropped, true);
  struct Case {
    int number;
    int state;
    int32_t idle_after;
  };
  // The states come back as 0, 1 and 2 for active, logged off and dropped, and -1 for numbers
  // outside the list. Only the active entry has its idle count set back by the call.
  const Case cases[] = {{active, 0, 0}, {off, 1, 5}, {dropped, 2, 5}, {-1, -1, 0}, {3, -1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(users_.NotifyByUser(c.number), c.state);
    if (c.state >= 0) {
      EXPECT_EQ(users_.GetEntry(c.number).IdleTicks, c.idle_after);
    }
  }
  users_.IncrementTicks();
  users_.IncrementTicks();
  // The five sweeps above did not move this counter: only IncrementTicks does.
  EXPECT_EQ(users_.Ticks(), 2);
  users_.ResetTicks();
  EXPECT_EQ(users_.Ticks(), 0);
}

TEST_F(UsersRegistryTest, DropUserEndsTheRegistrationOnce) {
  const int n = Add("ivanov");
  users_.SQLUser(n, "GetVocab", 5, false);
  EXPECT_TRUE(users_.DropUser(n, false));
  TUserInfo e = users_.GetEntry(n);
  EXPECT_EQ(e.State, usLoggedOff);
  EXPECT_EQ(users_.GetCount(), 0);
  // The finished name drops ".log" and adds "done".
  const fs::path finished = Root() / "10-12-2026" / "ivanov(19-33-27)done";
  EXPECT_EQ(e.Protocol->Path().string(), finished.string());
  // LogFileName still gives the .log name the registration started with.
  EXPECT_EQ(std::string(e.LogFileName()), (Root() / "10-12-2026" / "ivanov(19-33-27).log").string());
  EXPECT_FALSE(fs::exists(e.LogFileName()));

  // Later lines follow the renamed file.
  users_.SQLUser(n, "late", 12, true);
  // The header, the two lines of the finished call, the end line written by the drop and the late
  // start line make five. Call id 5 is written as "05".
  std::vector<std::string> lines = StampFreeLines(finished);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[1], "?|05 Выполнено: GetVocab");
  EXPECT_EQ(lines[2], "?|05 Fin.Время выполнения(сек.):0");
  EXPECT_EQ(lines[3], "?|Завершние работы");
  EXPECT_EQ(lines[4], "?|12 Start late");

  // Dropping again: nothing left to rename, no error.
  const size_t before = ServerLogSize();
  // A second drop returns true and writes nothing to the server log.
  EXPECT_TRUE(users_.DropUser(n, false));
  EXPECT_TRUE(users_.DropUser(n, true));
  EXPECT_EQ(ServerLogSize(), before);
  // The crash variant still adds its line, to the finished file.
  EXPECT_EQ(StampFreeLines(finished).back(), "?|Аварийное отключение.");

  // Unknown numbers return false. The warning goes to the server log with the number in brackets.
  EXPECT_FALSE(users_.DropUser(5, false));
  EXPECT_FALSE(users_.DropUser(-1, true));
  std::vector<std::string> log = ServerLog(before);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], "!|[5] USRMGR : Warning during DropUser() : Notexisting user");
  EXPECT_EQ(log[1], "!|[-1] USRMGR : Warning during DropUser() : Notexisting user");
}

TEST_F(UsersRegistryTest, DocumentLocks) {
  const int me = Add("me", 1, "Я");
  const int other = Add("other", 2, "Другой");
  const int gone = Add("gone", 3, "Ушедший");
  users_.LockDoc(me, 100, 1);
  users_.LockDoc(other, 200, 5);
  users_.LockDoc(other, 300, 5);
  users_.LockDoc(gone, 400, 1);
  users_.DropUser(gone, false);
  // After this, other keeps a freed slot 0 and 300 in slot 1, and gone's lock on 400 ended with
  // its registration.
  users_.UnlockDoc(other, 200, 99);  // whatever the list: frees slot 0 of other

  struct Case {
    int number;
    int32_t doc, list;
    bool locked;
    const char* holder;
    const char* line;  // the caller's last protocol line
  };
  const Case cases[] = {
      {me, 100, 1, false, "",
       "!|[0] USRMGR : LockCheckDoc: документ 100 из списка 1 доступен для изменения."},
      {me, 100, 2, true, "[в другом окне]",
       "!|[0] USRMGR : LockCheckDoc: документ 100 из списка 2 заблокирован ТЕКУЩИМ "
       "пользователем Я в списке 1."},
      {me, 300, 1, true, "Другой [1]",
       "!|[0] USRMGR : LockCheckDoc: документ 300 заблокирован пользователем Другой [1] в "
       "списке 1."},
      {me, 200, 1, false, "",
       "!|[0] USRMGR : LockCheckDoc: документ 200 из списка 1 доступен для изменения."},
      // A freed slot (-1, -1) is no lock on document -1.
      {me, -1, 1, false, "",
       "!|[0] USRMGR : LockCheckDoc: документ -1 из списка 1 доступен для изменения."},
      // The locks of an ended registration are no longer in force.
      {me, 400, 1, false, "",
       "!|[0] USRMGR : LockCheckDoc: документ 400 из списка 1 доступен для изменения."},
      {other, 100, 5, true, "Я [0]",
       "!|[1] USRMGR : LockCheckDoc: документ 100 заблокирован пользователем Я [0] в списке 5."},
      {7, 100, 1, true, "UNKNOWN ANUM GIVEN, LOCK DENIED", nullptr},
      {-1, 100, 1, true, "UNKNOWN ANUM GIVEN, LOCK DENIED", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.number) + " " + std::to_string(c.doc));
    // Starting from "stale" shows that every outcome overwrites holder, with "" when the document
    // is free.
    std::string holder = "stale";
    EXPECT_EQ(users_.LockCheckDoc(c.number, c.doc, holder, c.list), c.locked);
    EXPECT_EQ(holder, c.holder);
    if (c.line != nullptr) {
      EXPECT_EQ(Protocol(c.number).back(), c.line);
    }
  }

  // The freed slot is reused; a new one is appended only when none is free.
  users_.LockDoc(other, 500, 6);
  users_.LockDoc(other, 600, 6);
  std::vector<TDocLock> locks = users_.GetEntry(other).Locks;
  // 500 took the freed slot 0, and 600 was appended after 300.
  ASSERT_EQ(locks.size(), 3u);
  EXPECT_EQ(locks[0].DocId, 500);
  EXPECT_EQ(locks[1].DocId, 300);
  EXPECT_EQ(locks[2].DocId, 600);

  // UnlockDoc frees the document in every list of the client.
  users_.LockDoc(me, 100, 2);
  // One call frees both of me's slots for 100, the one in list 1 and the one in list 2. Each freed
  // slot writes a line naming the list given to the call.
  users_.UnlockDoc(me, 100, 1);
  for (const TDocLock& slot : users_.GetEntry(me).Locks) EXPECT_EQ(slot.DocId, -1);
  std::vector<std::string> lines = Protocol(me);
  EXPECT_EQ(lines[lines.size() - 2],
            "!|[0] USRMGR : UnlockDoc(): блокировка снята с документа 100 из списка 1.");
  EXPECT_EQ(lines.back(),
            "!|[0] USRMGR : UnlockDoc(): блокировка снята с документа 100 из списка 1.");
  users_.UnlockDoc(me, 100, 1);
  // Nothing is left to free, so the warning goes to the caller's protocol, not the server log.
  EXPECT_EQ(Protocol(me).back(), "!|[0] USRMGR : Warning during UnlockDoc(100, 1) : Notexisting lock");
  // Index 0 is the header, so index 1 is other's first lock line.
  EXPECT_EQ(Protocol(other)[1],
            "!|[1] USRMGR : LockDoc(): блокировка для документа 200 в списке 5 установлена.");

  // An unknown number has no protocol: the server log gets the warning.
  const size_t before = ServerLogSize();
  users_.LockDoc(9, 100, 1);
  std::vector<std::string> log = ServerLog(before);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("[9] USRMGR : Warning during LockDoc(100, 1) : Notexisting user"),
            std::string::npos)
      << log[0];

  users_.setlockdoc(me);
  // An unknown number must not throw.
  users_.setlockdoc(9);
  EXPECT_TRUE(users_.GetEntry(me).LockFlag);
}

// The check and the lock in one step: the same window twice keeps two pairs, another window
// or client is refused with the holder, and of clients racing for one document exactly one
// gets it.
TEST_F(UsersRegistryTest, LockUnlessLockedChecksAndLocksInOneStep) {
  const int me = Add("me", 1, "Я");
  const int other = Add("other", 2, "Другой");
  std::string holder = "stale";
  // Locking twice in the same window keeps two slots for the same pair.
  EXPECT_TRUE(users_.LockDocUnlessLocked(me, 100, holder, 1));
  EXPECT_EQ(holder, "");
  EXPECT_TRUE(users_.LockDocUnlessLocked(me, 100, holder, 1));
  EXPECT_EQ(users_.GetEntry(me).Locks.size(), 2u);
  std::vector<std::string> lines = Protocol(me);
  EXPECT_EQ(lines[lines.size() - 2],
            "!|[0] USRMGR : LockCheckDoc: документ 100 из списка 1 доступен для изменения.");
  EXPECT_EQ(lines.back(),
            "!|[0] USRMGR : LockDoc(): блокировка для документа 100 в списке 1 установлена.");

  EXPECT_FALSE(users_.LockDocUnlessLocked(me, 100, holder, 2));
  EXPECT_EQ(holder, "[в другом окне]");
  // Refused calls add no slot.
  EXPECT_FALSE(users_.LockDocUnlessLocked(other, 100, holder, 7));
  EXPECT_EQ(holder, "Я [0]");
  EXPECT_TRUE(users_.GetEntry(other).Locks.empty());
  EXPECT_FALSE(users_.LockDocUnlessLocked(9, 100, holder, 1));
  EXPECT_EQ(holder, "UNKNOWN ANUM GIVEN, LOCK DENIED");

  std::vector<int> racers;
  for (int i = 0; i < 8; ++i) racers.push_back(Add("racer" + std::to_string(i), 10 + i, "R"));
  for (int32_t doc = 1000; doc < 1050; ++doc) {
    // Atomic, since the racers add to it from their own threads.
    std::atomic<int> winners{0};
    std::vector<std::thread> threads;
    for (int number : racers) {
      threads.emplace_back([&, number] {
        std::string h;
        // A check followed by a separate LockDoc could let two racers both see the document free.
        // Here each of the 50 documents must have exactly one winner among the 8 racers.
        if (users_.LockDocUnlessLocked(number, doc, h, 1)) ++winners;
      });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(winners, 1) << doc;
  }
}

TEST_F(UsersRegistryTest, MailCounters) {
  const int a = users_.AddUser(10, "a", "", "", 3, "");
  const int b = users_.AddUser(20, "b", "", "", 0, "");
  const int a2 = users_.AddUser(10, "a2", "", "", 1, "");
  // a2 shares user id 10 with a. Its later changes show that mail counts change for ended entries
  // too.
  users_.DropUser(a2, false);  // any state counts

  // Both ids match, the text "20" as well as the number 10. a goes from 3 to 5, b from 0 to 2, and
  // a2 from 1 to 3.
  users_.ModifyMailCnt(Variant::VariantArray({Variant(10), Variant("20")}), 2);
  EXPECT_EQ(users_.GetEntry(a).MailCount, 5);
  EXPECT_EQ(users_.GetEntry(b).MailCount, 2);
  EXPECT_TRUE(users_.GetEntry(b).HasMail);
  EXPECT_EQ(users_.GetEntry(a2).MailCount, 3);

  // a goes from 5 to 1. a2 would reach 3 - 4 = -1 but stops at 0, and HasMail follows the count.
  users_.ModifyMailCnt(Variant::VariantArray({Variant(10)}), -4);
  EXPECT_EQ(users_.GetEntry(a).MailCount, 1);
  EXPECT_TRUE(users_.GetEntry(a).HasMail);
  EXPECT_EQ(users_.GetEntry(a2).MailCount, 0);
  EXPECT_FALSE(users_.GetEntry(a2).HasMail);

  // a would reach 1 - 5 = -4 and stops at 0.
  users_.ModifyMailCnt(Variant::VariantArray({Variant(10)}, 1), -5);
  EXPECT_EQ(users_.GetEntry(a).MailCount, 0);
  EXPECT_FALSE(users_.GetEntry(a).HasMail);

  const size_t before = ServerLogSize();
  // The error is logged with [*] in place of a number, and no count changes.
  users_.ModifyMailCnt(Variant(10), 1);  // not an array
  std::vector<std::string> log = ServerLog(before);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].rfind("?|[*] USRMGR : Error during ModifyMailCnt() : ", 0), 0u) << log[0];
  EXPECT_EQ(users_.GetEntry(a).MailCount, 0);
}

TEST_F(UsersRegistryTest, UptimeText) {
  const text::TDateTime t0 = text::EncodeDateTime(2026, 12, 10, 19, 33, 27, 0);
  struct Case {
    text::TDateTime now;
    const char* text;
  };
  const Case cases[] = {
      {t0, "0 д 0 ч 0 м 0 c"},
      {t0 + text::EncodeTime(0, 0, 59, 999), "0 д 0 ч 0 м 59 c"},
      {t0 + text::EncodeTime(1, 2, 3, 0), "0 д 1 ч 2 м 3 c"},
      {t0 + 3 + text::EncodeTime(23, 59, 59, 0), "3 д 23 ч 59 м 59 c"},
  };
  for (const Case& c : cases) EXPECT_EQ(UptimeText(t0, c.now), c.text);
}

TEST_F(UsersRegistryTest, Lists) {
  const int a = users_.AddUser(10, "alpha", "Альфа", "Админ", 0, "10.0.0.1");
  const int b = users_.AddUser(20, "beta", "Бета", "Оператор", 0, "10.0.0.2");
  const int c = users_.AddUser(30, "gamma", "Гамма", "Гость", 0, "10.0.0.3");
  users_.DropUser(b, false);
  users_.SQLUser(c, "call", 1, true);
  Ticks(14);
  users_.NotifyByUser(a);
  now_ += text::EncodeTime(1, 2, 3, 0);

  std::vector<std::string> strings{"old"};
  // The call replaces the vector's contents. The ended entry beta is left out, and gamma, inside a
  // call, gets " : ORA executing".
  users_.UsrMgrGetList(strings);
  EXPECT_EQ(strings, (std::vector<std::string>{"alpha {10.0.0.1} [10.12.2026 19:33:27] ",
                                               "gamma {10.0.0.3} [10.12.2026 19:33:27]  : ORA "
                                               "executing"}));
  users_.SQLUser(c, "call", 1, false);
  Ticks(14);
  users_.UsrMgrGetList(strings);
  // Its call ended and 14 sweeps followed without a keep-alive.
  EXPECT_EQ(strings[1], "gamma {10.0.0.3} [10.12.2026 19:33:27]  : user not responding");
  Ticks(1);
  users_.NotifyByUser(a);

  TAnyArray list = users_.GetUserList();
  ASSERT_EQ(list.Count(), 2);
  // The eight columns are number, user id, address, login, role, login time, uptime and state
  // text.
  ASSERT_EQ(list.TypesCount(), 8);
  EXPECT_EQ(list.GetValue(0, 0).ToInt32(), a);
  EXPECT_EQ(list.GetValue(0, 1).ToInt32(), 10);
  EXPECT_EQ(list.GetValue(0, 2).ToString(), "10.0.0.1");
  EXPECT_EQ(list.GetValue(0, 3).ToString(), "alpha");
  EXPECT_EQ(list.GetValue(0, 4).ToString(), "Админ");
  EXPECT_EQ(list.GetValue(0, 5).ToDate(), now_ - text::EncodeTime(1, 2, 3, 0));
  // The clock was moved forward by 1 h 2 min 3 s since login.
  EXPECT_EQ(list.GetValue(0, 6).ToString(), "0 д 1 ч 2 м 3 c");
  EXPECT_EQ(list.GetValue(0, 7).ToString(), "working");
  EXPECT_EQ(list.GetValue(1, 0).ToInt32(), c);
  EXPECT_EQ(list.GetValue(1, 7).ToString(), "not responding");

  // The message carries its own CR LF.
  users_.WriteLog(a, "line one\r\nline two", ' ');
  TAnyArray info = users_.GetUserInfo(a);
  ASSERT_EQ(info.Count(), 1);
  const char* expected[] = {"alpha", "Админ", "Альфа", "working", "10.0.0.1"};
  // Columns 0 to 4 are login, role, display, state text and address.
  for (int col = 0; col < 5; ++col) EXPECT_EQ(info.GetValue(0, col).ToString(), expected[col]);
  EXPECT_EQ(info.GetValue(0, 6).ToString(), "0 д 1 ч 2 м 3 c");
  const std::string protocol = info.GetValue(0, 7).ToString();
  EXPECT_EQ(protocol.rfind("---- USER File log created for user\"alpha IP:10.0.0.1 \" ----\r\n", 0),
            0u);
  // Each line of the file followed by CR LF; the message's own line break stays escaped in it.
  EXPECT_NE(protocol.find(" line one\\r\\nline two\r\n"), std::string::npos) << protocol;
  // Column 3 is the state text: gamma, inside its call, shows "ORA executing".
  EXPECT_EQ(users_.GetUserInfo(c).GetValue(0, 3).ToString(), "ORA executing");

  // After the drop the file has its finished name: the row comes without the protocol.
  const size_t before = ServerLogSize();
  // The row still comes back, but with an error line in the server log.
  TAnyArray dropped = users_.GetUserInfo(b);
  ASSERT_EQ(dropped.Count(), 1);
  EXPECT_EQ(dropped.GetValue(0, 0).ToString(), "beta");
  EXPECT_EQ(dropped.GetValue(0, 7).ToString(), "");
  std::vector<std::string> log = ServerLog(before);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].rfind("?|USRMGR : Error during GetUserInfo() : ", 0), 0u);
  // An unknown number gives an empty array, not an error row.
  EXPECT_EQ(users_.GetUserInfo(9).Count(), 0);
}

}  // namespace
}  // namespace talvex::core
