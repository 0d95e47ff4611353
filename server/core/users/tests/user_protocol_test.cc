/*
 * Checks the per-user protocol files of TUsers on a clock the fixture controls. It covers
 * SQLUser's start and finish lines with their timings, plain and formatted log lines, and how a
 * login becomes a file name inside the day's folder. It also covers how files registered in the
 * same second are numbered and how writes behave when the file is deleted, renamed, replaced by a
 * folder or finished. Errors that cannot reach a user's file are checked in the server log.
 */
#include "server/core/users/user_protocol.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "server/core/users/tests/users_test_support.h"
#include "server/core/users/users_registry.h"

namespace talvex::core {
namespace {

using testing::StampFreeLines;
namespace fs = std::filesystem;

class UserProtocolTest : public testing::UsersFolderTest {
 protected:
  // The registry takes `dir_ / "USERLOG"` as its root and the fixture's `now_` as its clock, so
  // names and timings depend only on the test.
  UserProtocolTest() : users_(dir_ / "USERLOG", nullptr, [this] { return now_; }) {}

  std::vector<std::string> Protocol(int number) {
    // The entry's lines with their time stamps stripped, read from the path its Protocol object
    // reports.
    return StampFreeLines(users_.GetEntry(number).Protocol->Path().string());
  }

  TUsers users_;
};

TEST_F(UserProtocolTest, SQLUserLines) {
  const int n = users_.AddUser(1, "ivanov", "", "", 0, "10.0.0.1");
  struct Case {
    int32_t sid;
    bool start;
    std::vector<std::string> lines;
  };
  // The id is padded to two characters: 5 gives "05", 123 stays "123", and -1 gives "0-1", padded
  // in front of the sign. A finish adds a "Выполнено" line before the timing line.
  const Case cases[] = {
      {5, true, {"?|05 Start GetVocab"}},
      {123, false, {"?|123 Выполнено: GetVocab", "?|123 Fin.Время выполнения(сек.):75"}},
      {-1, true, {"?|0-1 Start GetVocab"}},
      {9, false, {"?|09 Выполнено: GetVocab", "?|09 Fin.Время выполнения(сек.):75"}},
      {10, true, {"?|10 Start GetVocab"}},
  };
  // 1 min 15 s 400 ms after registration, each finish reports 60 + 15 = 75 seconds, with the
  // milliseconds dropped.
  now_ += text::EncodeTime(0, 1, 15, 400);  // the timing counts from the registration
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sid);
    const size_t before = Protocol(n).size();
    EXPECT_TRUE(users_.SQLUser(n, "GetVocab", c.sid, c.start));
    std::vector<std::string> lines = Protocol(n);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<long>(before), lines.end()),
              c.lines);
    // Executing follows the start flag of the latest call.
    EXPECT_EQ(users_.GetEntry(n).Executing, c.start);
  }

  const size_t before = ServerLogSize();
  // A negative number is refused without writing anything, while an unknown number such as 3
  // writes one error line to the server log.
  EXPECT_FALSE(users_.SQLUser(-1, "x", 1, true));
  EXPECT_EQ(ServerLogSize(), before);  // a negative number writes nothing anywhere
  EXPECT_FALSE(users_.SQLUser(3, "x", 1, true));
  std::vector<std::string> log = ServerLog(before);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].rfind("?|USRMGR : Error during SQLUser() : ", 0), 0u) << log[0];
}

TEST_F(UserProtocolTest, WriteLogAndFormattedLines) {
  const int n = users_.AddUser(1, "ivanov", "", "", 0, "");
  // Line breaks are written as the escaped text \r\n within one line, and inner spaces are kept.
  // An empty text with a blank kind writes an empty line without a prefix.
  users_.WriteLog(n, "first\r\n  second  \r\n\r\nthird", '!');
  users_.WriteLog(n, "", ' ');
  users_.WriteLineFmtLog(n, "%d. Ошибка : %s", {51, "текст"}, '?');
  EXPECT_EQ(Protocol(n), (std::vector<std::string>{
                             "---- USER File log created for user\"ivanov IP: \" ----",
                             "!|first\\r\\n  second  \\r\\n\\r\\nthird", "", "?|51. Ошибка : текст"}));

  const size_t before = ServerLogSize();
  // A format with more conversions than arguments, and a write to a missing user 7, each give one
  // server log line. The second line quotes the lost text in parentheses.
  users_.WriteLineFmtLog(n, "%d %d", {1}, '?');
  users_.WriteLog(7, "lost?", ' ');
  std::vector<std::string> log = ServerLog(before);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], "?|[0] USRMGR : Error during WriteLineFmtLog : No argument for format '%d %d'");
  EXPECT_EQ(log[1], "?|[7] USRMGR : Error during WriteLog() : Notexisting user 7 (lost?)");
  // The protocol still has its four lines, so neither failure wrote to it.
  EXPECT_EQ(Protocol(n).size(), 4u);
}

// Characters that could leave the folder or are not allowed in a file name become '_': slashes,
// backslashes, colons, wildcards, quotes, angle brackets, pipes and control characters. Dots alone
// are kept, and the login is cut to 200 bytes before the time in parentheses.
TEST_F(UserProtocolTest, LoginsCannotLeaveTheFolder) {
  const fs::path day = Root() / "10-12-2026";
  struct Case {
    std::string login;
    std::string file;
  };
  const Case cases[] = {
      {"../../etc/passwd", ".._.._etc_passwd(19-33-27).log"},
      {"dom\\user:x*?\"<>|", "dom_user_x______(19-33-27).log"},
      {"a\nb\tc", "a_b_c(19-33-27).log"},
      {"..", "..(19-33-27).log"},
      {"", "(19-33-27).log"},
      {"пользователь", "пользователь(19-33-27).log"},
      {std::string(300, 'x'), std::string(200, 'x') + "(19-33-27).log"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.login);
    const int n = users_.AddUser(1, c.login, "", "", 0, "");
    ASSERT_GE(n, 0);
    const fs::path file = users_.GetLogFileName(n);
    EXPECT_EQ(file, day / c.file);
    EXPECT_TRUE(fs::exists(file));
  }
  // Nothing was made outside the day's folder.
  size_t files = 0;
  // Walks the whole root to show that each file sits directly in the day's folder and that there
  // is one file per case.
  for (const auto& entry : fs::recursive_directory_iterator(Root())) {
    if (entry.is_regular_file()) {
      ++files;
      EXPECT_EQ(entry.path().parent_path(), day);
    }
  }
  EXPECT_EQ(files, std::size(cases));
  // The cut keeps whole characters.
  EXPECT_EQ(ProtocolFileLogin(std::string(199, 'x') + "я"), std::string(199, 'x'));
  EXPECT_EQ(ProtocolFileLogin(std::string(198, 'x') + "я"), std::string(198, 'x') + "я");
}

TEST_F(UserProtocolTest, SameLoginInOneSecondGetsItsOwnFile) {
  const int first = users_.AddUser(1, "ivanov", "", "", 0, "10.0.0.1");
  users_.WriteLog(first, "first's line", ' ');
  const int second = users_.AddUser(1, "ivanov", "", "", 0, "10.0.0.2");
  const int third = users_.AddUser(1, "ivanov", "", "", 0, "10.0.0.3");
  const fs::path day = Root() / "10-12-2026";
  // Logins in the same second get "-2" and "-3" after the first; each file keeps only its own
  // lines.
  EXPECT_EQ(fs::path(users_.GetLogFileName(first)), day / "ivanov(19-33-27).log");
  EXPECT_EQ(fs::path(users_.GetLogFileName(second)), day / "ivanov(19-33-27)-2.log");
  EXPECT_EQ(fs::path(users_.GetLogFileName(third)), day / "ivanov(19-33-27)-3.log");
  EXPECT_EQ(Protocol(first).back(), " |first's line");
  EXPECT_EQ(Protocol(second).size(), 1u);

  // The counter never goes back, even to a name that went free.
  users_.DropUser(second, false);
  fs::remove(day / "ivanov(19-33-27)-3.log");
  // The second was dropped and the third's file deleted, yet the next login still gets "-4".
  EXPECT_EQ(fs::path(users_.GetLogFileName(users_.AddUser(1, "ivanov", "", "", 0, ""))),
            day / "ivanov(19-33-27)-4.log");

  // A counter that starts afresh (another run of the server in the same second) moves past
  // the files it meets, a finished one's name included.
  TUsers again(Root(), nullptr, [this] { return now_; });
  // The finished "-2done" counts as taken although "-2.log" is gone; "-3.log" was deleted, so it
  // is free.
  EXPECT_EQ(fs::path(again.GetLogFileName(again.AddUser(1, "ivanov", "", "", 0, ""))),
            day / "ivanov(19-33-27)-3.log");  // 1 taken, 2 finished: 3
  EXPECT_TRUE(users_.DropUser(first, false));
  // Dropping turns the ".log" ending into "done", as both finished names show.
  EXPECT_TRUE(fs::exists(day / "ivanov(19-33-27)done"));
  EXPECT_TRUE(fs::exists(day / "ivanov(19-33-27)-2done"));
}

TEST_F(UserProtocolTest, AFileThatCannotBeOpenedIsNeverEmptied) {
  const int n = users_.AddUser(1, "ivanov", "", "", 0, "");
  const fs::path file = users_.GetLogFileName(n);
  users_.WriteLog(n, "kept", ' ');

  // Deleted while open: the next write makes it again and says so.
  fs::remove(file);
  users_.WriteLog(n, "after delete", ' ');
  std::vector<std::string> lines = StampFreeLines(file);
  ASSERT_EQ(lines.size(), 2u);
  // A recreated file starts with a header naming the program, not the user header.
  EXPECT_EQ(lines[0], "---- Log File recreated by \"" + ProgramPath().string() + "\" ----");
  EXPECT_EQ(lines[1], " |after delete");

  // Renamed away while open: the lines follow the file, and whatever took its place (here a
  // folder) is not touched.
  const fs::path moved = dir_ / "moved.log";
  fs::rename(file, moved);
  fs::create_directory(file);
  std::ofstream(file / "inside") << "untouched";
  users_.WriteLog(n, "followed", ' ');
  EXPECT_EQ(StampFreeLines(moved).back(), " |followed");
  // 9 bytes is the length of "untouched", so the file inside the folder was left as it was.
  EXPECT_EQ(fs::file_size(file / "inside"), 9u);

  // A rename that would overwrite a file fails, and says so; the file stays open and written.
  fs::remove_all(file);
  fs::rename(moved, file);
  // A file already at the finished name makes the drop's rename fail, and its 7 bytes ("another")
  // stay.
  std::ofstream(FinishedProtocolName(file)) << "another";
  const size_t before = ServerLogSize();
  EXPECT_FALSE(users_.DropUser(n, true));
  std::vector<std::string> log = ServerLog(before);
  EXPECT_EQ(log.back().rfind("?|[0] USRMGR : Error during DropUser() : ", 0), 0u) << log.back();
  EXPECT_EQ(fs::file_size(FinishedProtocolName(file)), 7u);
  EXPECT_EQ(StampFreeLines(file).back(), "?|Аварийное отключение.");

  // Once finished and closed, a path that does not open as a file fails the write, is
  // reported, and nothing is created or emptied.
  fs::remove(FinishedProtocolName(file));
  // With the finished name free again, the drop succeeds and renames the file.
  ASSERT_TRUE(users_.DropUser(n, true));
  const fs::path finished = FinishedProtocolName(file);
  fs::rename(finished, moved);
  fs::create_directory(finished);
  std::ofstream(finished / "inside") << "untouched";
  const size_t later = ServerLogSize();
  // The finished path is now a folder, so the write fails and logs one line quoting the text; the
  // 9-byte file inside is kept.
  users_.WriteLog(n, "refused", ' ');
  EXPECT_EQ(fs::file_size(finished / "inside"), 9u);
  log = ServerLog(later);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].rfind("?|[0] USRMGR : Error during WriteLog() : Cannot open ", 0), 0u) << log[0];
  EXPECT_NE(log[0].find("(refused)"), std::string::npos);
}

// Lines after the drop reach the finished file, opened for each write; the file is closed at
// the drop.
TEST_F(UserProtocolTest, TheFileIsOpenUntilTheDropAndFinishedLinesReachTheRenamedFile) {
  // Counts this process's descriptors that point at `file` by reading the links under Linux's
  // /proc/self/fd.
  const auto open_files = [](const fs::path& file) {
    int count = 0;
    for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
      std::error_code ec;
      if (fs::read_symlink(fd.path(), ec) == file) ++count;
    }
    return count;
  };
  const int n = users_.AddUser(1, "ivanov", "", "", 0, "");
  const fs::path file = users_.GetLogFileName(n);
  users_.WriteLog(n, "one", ' ');
  users_.WriteLog(n, "two", ' ');
  // Two writes share one descriptor, which stays open between them.
  EXPECT_EQ(open_files(file), 1);
  ASSERT_TRUE(users_.DropUser(n, false));
  const fs::path finished = FinishedProtocolName(file);
  EXPECT_EQ(open_files(finished), 0);
  users_.WriteLog(n, "after the drop", ' ');
  EXPECT_EQ(StampFreeLines(finished).back(), " |after the drop");
  // A write after the drop opens the finished file and closes it again, leaving no descriptor
  // behind.
  EXPECT_EQ(open_files(finished), 0);
}

// Made, made again after a deletion, and made again once finished: never readable by others.
TEST_F(UserProtocolTest, FilesAreReadableByTheServersGroupAtMost) {
  const mode_t old_mask = ::umask(0);  // the mode must come from the writer, not the mask
  const auto mode = [](const fs::path& file) {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 ? st.st_mode & 0777 : 0u;
  };
  const int n = users_.AddUser(1, "ivanov", "", "", 0, "");
  const fs::path file = users_.GetLogFileName(n);
  // 0640 means the owner reads and writes, the group reads and others get nothing. It is checked
  // at creation, after recreation following a delete, and after recreation of the finished file.
  EXPECT_EQ(mode(file), 0640u);
  fs::remove(file);
  users_.WriteLog(n, "recreated", ' ');
  EXPECT_EQ(mode(file), 0640u);
  ASSERT_TRUE(users_.DropUser(n, false));
  const fs::path finished = FinishedProtocolName(file);
  fs::remove(finished);
  users_.WriteLog(n, "recreated once finished", ' ');
  EXPECT_EQ(mode(finished), 0640u);
  ::umask(old_mask);
}

// A registration at 23:59:59 whose next line comes at 00:00:05 keeps the previous day's file, and
// no folder is made for the new day.
TEST_F(UserProtocolTest, AClientKeepsItsFileOverMidnight) {
  now_ = text::EncodeDateTime(2026, 12, 10, 23, 59, 59, 0);
  const int n = users_.AddUser(1, "night", "", "", 0, "");
  now_ = text::EncodeDateTime(2026, 12, 11, 0, 0, 5, 0);
  users_.SQLUser(n, "after midnight", 3, false);
  const fs::path file = Root() / "10-12-2026" / "night(23-59-59).log";
  std::vector<std::string> lines = StampFreeLines(file);
  // Three lines: the header and the finish's two lines; the timing spans midnight as 6 seconds.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2], "?|03 Fin.Время выполнения(сек.):6");
  EXPECT_FALSE(fs::exists(Root() / "11-12-2026"));
}

}  // namespace
}  // namespace talvex::core
