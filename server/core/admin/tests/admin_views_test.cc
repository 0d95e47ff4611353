// The admin page's pieces that need no server: escaping, the log viewer's search, the about
// box's memory text, the token.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "server/core/admin/about_facts.h"
#include "server/core/admin/admin_token.h"
#include "server/core/admin/admin_views.h"
#include "server/core/admin/html_text.h"
#include "server/core/admin/log_view.h"

namespace talvex::core {
namespace {

namespace fs = std::filesystem;

// Each of the five characters becomes its reference, an existing "&amp;" is escaped again, and
// Cyrillic passes through unchanged.
TEST(HtmlEscape, EscapesWhatCouldEndATextOrAnAttribute) {
  EXPECT_EQ(HtmlEscape("<b>&amp;\"'</b> Пользователь"),
            "&lt;b&gt;&amp;amp;&quot;&#39;&lt;/b&gt; Пользователь");
}

TEST(MarkMatches, MarksEveryMatchIgnoringCaseAndEscapesAround) {
  struct Case {
    std::string text, find, html;
    bool found;
  };
  // Cases: mixed-case Cyrillic, markup inside the match escaped within the mark, Ё against ё, no
  // match, an empty find and overlapping candidates.
  const Case cases[] = {
      {"ЗАПУСК сервера\nзапуск", "Запуск",
       "<mark id=\"found\">ЗАПУСК</mark> сервера\n<mark>запуск</mark>", true},
      {"login <&> in", "<&>", "login <mark id=\"found\">&lt;&amp;&gt;</mark> in", true},
      {"Ёлка ёлка", "ЁЛ", "<mark id=\"found\">Ёл</mark>ка <mark>ёл</mark>ка", true},
      {"a<b", "zz", "a&lt;b", false},
      {"a<b", "", "a&lt;b", false},
      {"aaa", "aa", "<mark id=\"found\">aa</mark>a", true},
  };
  for (const Case& c : cases) {
    // found starts opposite to the expected value, so each case proves that MarkMatches sets it.
    bool found = !c.found;
    EXPECT_EQ(MarkMatches(c.text, c.find, found), c.html) << c.find;
    EXPECT_EQ(found, c.found) << c.find;
  }
}

// Gives each test a temporary folder named after the process id, removed after the test.
class LogViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("talvex_admin_views_test_" + std::to_string(getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
  // A connected frame with a plain token, for views whose escaping of the frame is not what the
  // test checks.
  const PageFrame frame_{"Сервер TServer. Подключений : 0", true, "tok"};
};

TEST_F(LogViewTest, ReadsTheFileOrTellsWhyNot) {
  std::ofstream(dir_ / "SERVER.log") << "  ЗАПУСК сервера TServer\n";
  struct Case {
    std::string file;
    LogContent::State state;
    std::string text;
  };
  // A readable file gives kRead with its text, a missing file or an empty name gives kMissing, and
  // the folder itself gives kFailed with the system's message for a directory.
  const Case cases[] = {
      {(dir_ / "SERVER.log").string(), LogContent::State::kRead, "  ЗАПУСК сервера TServer\n"},
      {(dir_ / "none.log").string(), LogContent::State::kMissing, ""},
      {"", LogContent::State::kMissing, ""},
      {dir_.string(), LogContent::State::kFailed, "Is a directory"},
  };
  for (const Case& c : cases) {
    const LogContent content = ReadLogContent(c.file);
    EXPECT_EQ(content.state, c.state) << c.file;
    EXPECT_EQ(content.text, c.text) << c.file;
  }
}

TEST_F(LogViewTest, ShowsTheViewersMessagesAndTheNewestLinesAnchor) {
  // Named, not braced inside the table: GCC 12 at -O3 takes a string braced two levels deep
  // in an array for one that may be used uninitialized.
  const LogContent missing{LogContent::State::kMissing, ""};
  const LogContent failed{LogContent::State::kFailed, "Permission <denied>"};
  const LogContent read{LogContent::State::kRead, "ЗАПУСК <x>\n"};
  struct Case {
    LogContent log;
    std::string find;
    std::string shows;
    bool has_log;
  };
  // The messages for kMissing and kFailed, the whole log with the end anchor, a marked match, and
  // the not-found message for a search without a match.
  const Case cases[] = {
      {missing, "", "Файла протокола не существует.", false},
      {failed, "", "Ошибка при чтении протокола:<br>Permission &lt;denied&gt;", false},
      {read, "", "ЗАПУСК &lt;x&gt;\n<a id=\"end\"></a></pre>", true},
      {read, "запуск", "<mark id=\"found\">ЗАПУСК</mark>", true},
      {read, "<нет>", "Текст &quot;&lt;нет&gt;&quot; не найден.", true},
  };
  for (const Case& c : cases) {
    const std::string html = LogView(frame_, c.log, c.find);
    EXPECT_NE(html.find(c.shows), std::string::npos) << c.shows << "\n" << html;
    // The log element appears only for kRead, the not-found message only for the one unmatched
    // search, and no view carries a script.
    EXPECT_EQ(html.find("id=\"log\"") != std::string::npos, c.has_log) << c.shows;
    EXPECT_EQ(html.find("не найден") != std::string::npos, c.find == "<нет>") << c.shows;
    EXPECT_EQ(html.find("<script"), std::string::npos);
  }
}

// A hint with markup, a disconnected icon and a token holding a quote must come out escaped in
// every view, including an empty server list and default about facts.
TEST_F(LogViewTest, EveryViewShowsTheTrayHintAndIconEscaped) {
  const PageFrame frame{"Сервер <TServer>", false, "t\"k"};
  for (const std::string& html :
       {TrayView(frame), UserListView(frame, {"<&> {127.0.0.1} [x]"}), ServerListView(frame, {}),
        AboutView(frame, {}, "http://127.0.0.1:1/"), CloseQuestionView(frame),
        ClosingView(frame)}) {
    EXPECT_NE(html.find("<span id=\"hint\">Сервер &lt;TServer&gt;</span>"), std::string::npos);
    EXPECT_NE(html.find("class=\"icon off\""), std::string::npos);
    // The quote in the token becomes &quot; in the hidden field of the menu's close form.
    EXPECT_NE(html.find("value=\"t&quot;k\""), std::string::npos);
    EXPECT_EQ(html.find("<TServer>"), std::string::npos);
    EXPECT_EQ(html.find("<&>"), std::string::npos);
  }
}

TEST(MemoryText, RoundsMegabytesAndLoad) {
  struct Case {
    double load;
    uint64_t total;
    std::string text;
  };
  const Case cases[] = {
      {42.4, 8ull << 30, "8192M (Используется: 42%)"},
      {42.5, (3ull << 19), "2M (Используется: 43%)"},
      {0, 0, "0M (Используется: 0%)"},
  };
  for (const Case& c : cases) {
    MemoryStatus status;
    status.load_percent = c.load;
    status.total_physical = c.total;
    EXPECT_EQ(MemoryText(status), c.text);
  }
}

// Eight tokens in a row are 64 lower-case hex digits each and all different.
TEST(AdminToken, IsLongRandomHexAndComparedWhole) {
  std::set<std::string> tokens;
  for (int i = 0; i < 8; ++i) {
    const std::string token = NewAdminToken();
    EXPECT_EQ(token.size(), 64u);
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
    tokens.insert(token);
  }
  EXPECT_EQ(tokens.size(), 8u);
  const std::string token = NewAdminToken();
  EXPECT_TRUE(SameToken(token, token));
  // Rejected: empty, one digit short, one digit long, all zeros of the right length, and the token
  // with its last digit swapped for a non-hex letter.
  for (const std::string& given : {std::string(), token.substr(0, 63), token + "0",
                                   std::string(64, '0'), token.substr(0, 63) + "g"}) {
    EXPECT_FALSE(SameToken(given, token)) << given;
  }
  // Two empty strings do not match: an empty token matches nothing.
  EXPECT_FALSE(SameToken("", ""));
}

}  // namespace
}  // namespace talvex::core
