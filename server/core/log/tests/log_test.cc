/*
 * Checks with GoogleTest the log line layout and its control-character escapes, the cut of
 * client-supplied text, the log file writer (naming, header, file mode, faults, restarts,
 * concurrent writes), the process-wide server log and FindFreeFileName. File tests work in a
 * per-process temporary folder that TempFolder empties when it is made and again when it goes, and
 * they read results back with ReadLines. Layout tests pass a fixed timestamp so that whole
 * expected lines can be spelled out. Where the writer stamps lines itself, the 20-character
 * timestamp is matched as ".{20}".
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <regex>
#include <thread>
#include <vector>

#include "server/core/log/client_text.h"
#include "server/core/log/log_file.h"
#include "server/core/log/log_lines.h"

namespace talvex::core {
namespace {

namespace fs = std::filesystem;

// Reads the file as lines without their '\n'; a file that cannot be opened gives an empty vector,
// since the first getline already fails.
std::vector<std::string> ReadLines(const fs::path& file) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class TempFolder {
 public:
  // The name carries the process id so that parallel test processes do not share a folder, and
  // leftovers from an earlier run with the same id are removed first; the folder itself is not
  // created here.
  TempFolder()
      : path_(fs::temp_directory_path() / ("talvex_log_test_" + std::to_string(getpid()))) {
    fs::remove_all(path_);
  }
  ~TempFolder() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

TEST(LogLines, OneLinePerMessageWithItsMarkAndEmptyTexts) {
  const std::string ts = "10-Dec-2026 19:33:27";
  struct Case {
    std::string text;
    char mark;
    std::string expected;
  };
  // An empty text gives one empty line and a text of blanks gives nothing. Blanks and breaks at
  // the ends are trimmed, and breaks inside are written as backslash escapes instead of ending the
  // line, so each message stays one line.
  const Case cases[] = {
      {"Нет связи с Oracle", '!', "! " + ts + " Нет связи с Oracle\n"},
      {"", ' ', "\n"},
      {"   \t ", ' ', ""},
      {" \t x \r\n", 'O', "O " + ts + " x\n"},
      // Line breaks inside a message start no line of their own, whoever put them there.
      {"A\r\n\r\nB", '?', "? " + ts + " A\\r\\n\\r\\nB\n"},
      {"first\n   \n  second  ", ' ', "  " + ts + " first\\n   \\n  second\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(LogMessageLine(c.text, c.mark, ts), c.expected);
  }
  // Two-digit day, English month abbreviation, four-digit year and time make exactly the 20
  // characters that other tests match as ".{20}".
  EXPECT_TRUE(std::regex_match(
      LogTimestamp(),
      std::regex(
          R"(\d\d-(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)-\d{4} \d\d:\d\d:\d\d)")));
}

TEST(LogLines, ControlCharactersInsideALineAreWrittenAsReversibleEscapes) {
  const std::string ts = "10-Dec-2026 19:33:27";
  struct Case {
    std::string text;
    std::string expected;  // the line's text
  };
  const Case cases[] = {
      {"red \x1B[31mLOGIN\x1B[0m end", "red \\x1B[31mLOGIN\\x1B[0m end"},
      {"bell\a tab\t nul" + std::string(1, '\0') + "!", "bell\\x07 tab\\x09 nul\\x00!"},
      {"del\x7F vt\v ff\f.", "del\\x7F vt\\x0B ff\\x0C."},
      {"csi \u009B2J nel \u0085 ls \u2028 ps \u2029", "csi \\u009B2J nel \\u0085 ls \\u2028 ps \\u2029"},
      {"not utf-8 \xFF\xC3( end", "not utf-8 \\xFF\\xC3( end"},
      {"kept: Кириллица € 😀 \xEF\xBF\xBD", "kept: Кириллица € 😀 \xEF\xBF\xBD"},
      {"a\r\nb\n\rc", "a\\r\\nb\\n\\rc"},
      // A backslash is doubled, so that a text that looks like an escape reads back as itself.
      {"path C:\\temp \\n \\x1B \\\\", "path C:\\\\temp \\\\n \\\\x1B \\\\\\\\"},
      {"two\r\nlines\n? 10-Dec-2026 19:33:27 forged", "two\\r\\nlines\\n? 10-Dec-2026 19:33:27 forged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(LogMessageLine(c.text, '!', ts), "! " + ts + " " + c.expected + "\n");
    EXPECT_EQ(EscapeControls(c.text), c.expected);
    EXPECT_EQ(UnescapeControls(c.expected), c.text);
  }
  // A backslash that starts no escape reads as itself.
  EXPECT_EQ(UnescapeControls("a\\q \\x1 \\u00 end\\"), "a\\q \\x1 \\u00 end\\");
  // The ends are still trimmed.
  EXPECT_EQ(LogMessageLine("\x1B a\x1Bz\x1B\r\nb\x1B", ' ', ts), "  " + ts + " a\\x1Bz\\x1B\\r\\nb\n");
}

TEST(ClientText, CutsAfter256CharactersWithAMark) {
  struct Case {
    std::string text;
    std::string expected;
  };
  // 256 two-byte letters make 512 bytes but 256 characters, so this text is kept whole: the limit
  // counts characters.
  const std::string cyrillic_256 = [] {
    std::string s;
    for (int i = 0; i < 256; ++i) s += "ж";
    return s;
  }();
  // Past 256 characters, the first 256 are kept and a mark with the total character count is
  // appended; line breaks are not touched here.
  const Case cases[] = {
      {"admin", "admin"},
      {"", ""},
      {"two\r\nlines", "two\r\nlines"},  // the line layout escapes them
      {cyrillic_256, cyrillic_256},
      {cyrillic_256 + "ж", cyrillic_256 + "…[обрезано, всего символов: 257]"},
      {std::string(1 << 20, 'x'), std::string(256, 'x') + "…[обрезано, всего символов: 1048576]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    EXPECT_EQ(ClientText(c.text), c.expected);
  }
}

TEST(LogFile, NamesItsFileAfterTheTimeAndStartsItWithTheProgram) {
  TempFolder dir;
  // The folder does not exist yet, and the file is named from its creation time down to
  // milliseconds.
  TLogFile log(dir.path() / "LOG" / "talvex-server");
  const fs::path first = log.FileName();
  EXPECT_EQ(first.parent_path(), dir.path() / "LOG" / "talvex-server");
  EXPECT_TRUE(
      std::regex_match(first.filename().string(),
                       std::regex(R"(SERVER\(\d\d-\d\d-\d{4}-\d\d-\d\d-\d\d-\d{3}\)\.log)")));
  log.Write("one");
  log.Write("");
  log.Write("  ");
  // There are three lines: the header naming the running executable, "one" with a blank mark, and
  // an empty line for the empty message. The message of blanks writes nothing.
  std::vector<std::string> lines = ReadLines(first);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "---- Log File created by \"" + fs::read_symlink("/proc/self/exe").string() +
                          "\" ----");
  EXPECT_TRUE(std::regex_match(lines[1], std::regex("  .{20} one")));
  EXPECT_EQ(lines[2], "");

  // A format that does not fit its arguments throws and writes nothing.
  EXPECT_THROW(log.WriteFmt("%d users", {"many"}), text::FormatError);
  log.WriteFmt("%d users of %s", {3, "TServer"}, '!');
  lines = ReadLines(first);
  // Only the format that fits adds a line, taking the count from 3 to 4.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_TRUE(lines[3].starts_with("! ") && lines[3].ends_with(" 3 users of TServer")) << lines[3];

  // A restart gives a new file; the old one stays as it was.
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  log.Create();
  EXPECT_NE(log.FileName(), first.string());
  log.Write("two");
  EXPECT_EQ(ReadLines(first).size(), 4u);
  // The new file holds its header and "two"; the first keeps its four lines.
  EXPECT_EQ(ReadLines(log.FileName()).size(), 2u);
}

TEST(LogFile, ItsFilesAreReadableByTheServersGroupAtMost) {
  TempFolder dir;
  const mode_t old_mask = ::umask(0);  // the mode must come from the writer, not the mask
  TLogFile log(dir.path());
  log.Write("login ivanov from 10.0.0.1");
  ::umask(old_mask);
  struct stat st {};
  ASSERT_EQ(::stat(log.FileName().c_str(), &st), 0);
  // With the mask cleared, the mode seen is the one the writer asks for: owner read-write, group
  // read, nothing for others.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// A folder under a regular file fails for root too; a folder without the write right, for
// other accounts alone.
TEST(LogFile, WithoutAWritableFolderNothingIsWrittenNothingFailsAndTheFaultSaysWhy) {
  TempFolder dir;
  fs::create_directories(dir.path() / "read-only");
  fs::permissions(dir.path() / "read-only", fs::perms::owner_read | fs::perms::owner_exec);
  std::ofstream(dir.path() / "plain-file") << "x";
  struct Case {
    fs::path folder;
    std::string fault;
  };
  std::vector<Case> cases = {{dir.path() / "plain-file" / "LOG", "Not a directory"},
                             {dir.path() / "plain-file", "Not a directory"}};
  // Root is not stopped by a missing write right, so the read-only case is tested only for other
  // accounts.
  if (::geteuid() != 0) cases.push_back({dir.path() / "read-only", "Permission denied"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    TLogFile log(c.folder);
    EXPECT_EQ(log.FileName(), "");
    // The fault is the system's error text, and the file name stays empty.
    EXPECT_EQ(log.Fault(), c.fault);
    log.Write("lost");
    // The lost message creates nothing in the read-only folder, and the plain file still holds its
    // one byte.
    EXPECT_TRUE(fs::is_empty(dir.path() / "read-only"));
    EXPECT_EQ(fs::file_size(dir.path() / "plain-file"), 1u);

    // A restart there from a working folder keeps the file in use, and one back clears the fault.
    TLogFile moved(dir.path() / "LOG");
    const std::string first = moved.FileName();
    EXPECT_EQ(moved.Fault(), "");
    // A move to a failing folder records the fault but keeps the file already in use.
    moved.Create(c.folder);
    EXPECT_EQ(moved.FileName(), first);
    EXPECT_EQ(moved.Fault(), c.fault);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // After the pause, a move back to a working folder opens a new file and clears the fault.
    moved.Create(dir.path() / "LOG");
    EXPECT_NE(moved.FileName(), first);
    EXPECT_EQ(moved.Fault(), "");
  }
}

TEST(LogFile, ConcurrentWritersKeepEveryMessageWhole) {
  TempFolder dir;
  TLogFile log(dir.path());
  // 8 writers each send 300 messages, and every message carries two inner breaks that the layout
  // must escape, so a torn or interleaved write shows up as a line the pattern rejects.
  constexpr int kThreads = 8, kMessages = 300;
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([&log, t] {
      for (int i = 0; i < kMessages; ++i) {
        std::string id = std::to_string(t) + "/" + std::to_string(i);
        log.Write(id + " first\r\n" + id + " second\n" + id + " third", '?');
      }
    });
  }
  for (std::thread& w : writers) w.join();

  std::vector<std::string> lines = ReadLines(log.FileName());
  // The header plus exactly one line per message: 1 + 8 × 300 = 2401.
  ASSERT_EQ(lines.size(), 1u + kThreads * kMessages);
  // The back-reference \2 requires all three parts of a line to carry the same writer/message id.
  const std::regex whole(R"(\? .{20} ((\d+/\d+) first\\r\\n\2 second\\n\2 third))");
  std::vector<int> next(kThreads, 0);  // each writer's messages in its own order
  for (size_t k = 1; k < lines.size(); ++k) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[k], m, whole)) << lines[k];
    const std::string id = m[2];
    // stoi stops at the '/', giving the writer's number; next[t] then demands that writer's
    // messages in the order it sent them.
    int t = std::stoi(id);
    EXPECT_EQ(id, std::to_string(t) + "/" + std::to_string(next[t]++));
  }
}

TEST(LogFile, TheServerLogGoesWhereItIsPut) {
  TempFolder dir;
  // The process-wide log moves with SetLogFolder, and after the move to "b" its file is new,
  // holding the header and the one message written there.
  SetLogFolder(dir.path() / "a");
  LogMessage("in a");
  EXPECT_EQ(fs::path(LogFile().FileName()).parent_path(), dir.path() / "a");
  SetLogFolder(dir.path() / "b");
  LogMessageFmt("in %s", {"b"}, 'O');
  std::vector<std::string> lines = ReadLines(LogFile().FileName());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[1].starts_with("O ") && lines[1].ends_with(" in b"));
  // The default is a folder named after the executable, inside LOG, beside the executable.
  EXPECT_EQ(DefaultLogFolder(),
            fs::read_symlink("/proc/self/exe").parent_path() / "LOG" / "talvex_core_log_tests");
}

TEST(FindFreeFileName, TakesTheFirstGap) {
  TempFolder dir;
  fs::create_directories(dir.path());
  std::ofstream(dir.path() / "archive0.log");
  std::ofstream(dir.path() / "archive2.log");
  // "%d" takes 0, 1, 2, … and the first number without a file is returned: 0 and 2 exist, so 1.
  EXPECT_EQ(FindFreeFileName(dir.path(), "archive%d.log"), "archive1.log");
  EXPECT_EQ(FindFreeFileName(dir.path(), "other%d.log"), "other0.log");
  EXPECT_EQ(FindFreeFileName(dir.path(), "fixed.log"), "fixed.log");
  // A name without "%d" is returned as it is when free; when it is taken, no number can free it,
  // so the call throws.
  EXPECT_THROW(FindFreeFileName(dir.path(), "archive0.log"), std::invalid_argument);  // never free
}

}  // namespace
}  // namespace talvex::core
