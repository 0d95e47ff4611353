// talvex-server's admin page as a person and as another local program meet it: each view in
// headless Chromium against the server's state, and the guards and the close over plain HTTP.
#include <fcntl.h>
#include <httplib.h>
#include <omniORB4/CORBA.h>
#include <signal.h>
#include <spawn.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <pwd.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/db/query.h"
#include "platform/db/session.h"
#include "platform/orb/broker.h"
#include "platform/orb/registry.h"
#include "platform/orb/testing/server_process.h"
#include "platform/testing/owner_session.h"
#include "server/core/settings/system_info.h"
#include "server/core/tables/any_array.h"
#include "server/kernel/login_handshake.h"
#include "server/remote/registration.h"
#include "server/remote/stubs.h"
#include "server/tests/server_child.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::steady_clock;

// A login that shows whether the page escapes: unescaped, "<b>" becomes an element and "&lt;"
// a "<".
constexpr char kOddLogin[] = "<&>&lt;<b>";
constexpr char kPassword[] = "Пароль-42";
constexpr char kHandshakeKey[] = "AdminPageTestKey0123456789";
constexpr char kQuestion[] = "Обнаружены подключенные клиенты. Завершить работу сервера TServer?";
constexpr char kPageClose[] =
    "Завершение работы сервера TServer по запросу страницы администратора. "
    "Подключенных клиентов : ";

// The test process's broker, for the clients (one per process: omniORB starts once).
talvex::orb::Broker& ClientBroker() {
  static talvex::orb::testing::LoopbackArgs args;
  static auto* broker = [] {
    auto* b = new talvex::orb::Broker(args.argc, args.argv);
    talvex::remote::RegisterInterfaces();
    return b;
  }();
  return *broker;
}

class AdminPageTest : public talvex::testing::ServerChildTest {
 protected:
  void SetUp() override {
    ServerChildTest::SetUp();
    if (HasFatalFailure()) return;
    page_port_ = talvex::testing::FreePort();
    WriteSettings(talvex::testing::DwordSetting("AdminPagePort", page_port_) + "\"HandshakeKey\"=\"" +
                  kHandshakeKey + "\"\n");
    talvex::testing::LogOnAsOwner(db_, database_.conninfo());
    talvex::db::Query login(&db_);
    login.SetSQL("update contacts set login = :LOGIN, password = :PASSWORD where login = 'admin'");
    login.DeclareVariable("LOGIN", talvex::db::otString);
    login.DeclareVariable("PASSWORD", talvex::db::otString);
    login.SetVariable("LOGIN", std::string(kOddLogin));
    login.SetVariable("PASSWORD", std::string(kPassword));
    login.Execute();
    db_.Commit();
  }
  void TearDown() override {
    kernel_.reset();
    ServerChildTest::TearDown();
    // What servers killed by the teardown left beside the program.
    for (int port : pages_beside_the_program_) {
      const fs::path file = BesideTheProgram(port);
      fs::remove(file);
      fs::remove(file.string() + ".lock");
    }
  }

  // Where a server writes its page's address on `port` when the command line names no file.
  // The test removes it at its end.
  fs::path BesideTheProgram(int port) {
    pages_beside_the_program_.push_back(port);
    return fs::path(TALVEX_SERVER_BINARY).parent_path() /
           ("admin-page-" + std::to_string(port) + ".url");
  }
  // The file the server on page_port_ writes.
  fs::path KeyFile() {
    return AdminAddressFile().empty() ? BesideTheProgram(page_port_) : AdminAddressFile();
  }

  // Starts the server and reads the page's address with its token.
  void StartWithPage() {
    StartServer();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(FileAppears(KeyFile()));
    std::ifstream(KeyFile()) >> address_;
    const std::string prefix = "http://127.0.0.1:" + std::to_string(page_port_) + "/?token=";
    ASSERT_TRUE(address_.starts_with(prefix)) << address_;
    token_ = address_.substr(prefix.size());
    ASSERT_EQ(token_.size(), 64u);
    EXPECT_EQ(fs::status(KeyFile()).permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
  }

  // Whether `file` comes to exist: a wait bounded only against a hang.
  static bool FileAppears(const fs::path& file) {
    const auto deadline = steady_clock::now() + std::chrono::seconds(30);
    while (!fs::exists(file)) {
      if (steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

  // A settings file beside the suite's own whose page is on `page_port`.
  fs::path SettingsWithPage(int page_port) {
    const fs::path file = dir_ / ("page-" + std::to_string(page_port) + ".reg");
    WriteSettings(talvex::testing::DwordSetting("AdminPagePort", page_port), file);
    return file;
  }
  // Starts one more server on its own end point, log folder dir_/`name` and output
  // dir_/`name`.txt, on `settings`.
  pid_t StartAnother(const std::string& name, const fs::path& settings = {}) {
    return StartAnotherServer("giop:tcp:127.0.0.1:" + std::to_string(talvex::testing::FreePort()),
                              dir_ / name, dir_ / (name + ".txt"), settings);
  }

  // Registers a client of `login` (kOddLogin: the administrator) with kPassword, as a desktop
  // client does.
  void LogInClient(const std::string& login = kOddLogin) {
    CORBA::Object_var factory = ClientBroker().orb()->string_to_object(
        ("corbaloc::127.0.0.1:" + std::to_string(port_) + "/KernelFactory").c_str());
    std::unique_ptr<talvex::orb::Stub> stub =
        talvex::orb::CreateRemoteObject(factory, "Kernel", talvex::remote::kKernelIid);
    kernel_.reset(dynamic_cast<talvex::remote::TKernelStub*>(stub.release()));
    using talvex::remote::IKernel;
    std::string timestamp;
    int32_t status = -1;
    kernel_->Call<&IKernel::WellcomeNN>(login, "127.0.0.1", talvex::kernel::kClientVersion,
                                        timestamp, -1, 1, "", status);
    ASSERT_EQ(status, 0) << ::testing::PrintToString(Log());
    const std::string digest =
        talvex::kernel::LoginDigest(kPassword, std::string(kHandshakeKey) + timestamp);
    talvex::Variant info;
    int32_t schema_id = 0;
    kernel_->Call<&IKernel::RegisterUser>(login, digest, "127.0.0.1",
                                          talvex::kernel::kClientVersion, 0, info, 1, schema_id,
                                          "", "", status);
    ASSERT_EQ(status, 0) << ::testing::PrintToString(Log());
  }

  httplib::Client Http() const {
    httplib::Client client("127.0.0.1", page_port_);
    client.set_connection_timeout(5);
    client.set_read_timeout(15);
    return client;
  }
  httplib::Headers WithCookie() const { return {{"Cookie", "talvex_admin=" + token_}}; }
  // A POST of the close's form with the token, from a browser holding the cookie.
  httplib::Result PostClose(const std::string& answer) {
    return Http().Post("/shutdown", WithCookie(),
                       "token=" + token_ + (answer.empty() ? "" : "&answer=" + answer),
                       "application/x-www-form-urlencoded");
  }

  bool LogHasLineStarting(const std::string& start) const { return HasLineStarting(start); }

  // The number of the database's sessions other than the test's own.
  int OtherSessions() {
    talvex::db::Query q(&db_);
    q.SetSQL(
        "select count(*) from pg_stat_activity where datname = current_database() and pid <> "
        "pg_backend_pid()");
    q.Execute();
    const int n = static_cast<int>(q.Field(0).AsInteger());
    db_.Commit();
    return n;
  }

  talvex::db::Session db_;
  std::unique_ptr<talvex::remote::TKernelStub> kernel_;
  int page_port_ = 0;
  std::string address_;
  std::string token_;
  std::vector<int> pages_beside_the_program_;
};

// Runs headless Chromium on `url` within a bound (its whole process group is ended after it)
// and answers the DOM it dumped; saves a screenshot of the page as `shot`.
std::string Browse(const fs::path& work, const std::string& url, const std::string& shot) {
  const fs::path shots = TALVEX_SCREENSHOT_DIR;
  fs::create_directories(shots);
  const std::string profile = "--user-data-dir=" + (work / "chromium").string();
  const std::string screenshot = "--screenshot=" + (shots / (shot + ".png")).string();
  const std::string out = (work / "dom.html").string();
  const std::string err = (work / "chromium.err").string();
  // Root in the CI's containers: Chromium's sandbox needs a user namespace it may not have,
  // and a container's /dev/shm may be too small for it.
  std::vector<const char*> argv = {"chromium", "--headless", "--no-sandbox", "--disable-gpu",
                                   "--disable-dev-shm-usage", "--no-first-run",
                                   "--disable-extensions",
                                   "--window-size=1000,700", "--hide-scrollbars",
                                   profile.c_str(), screenshot.c_str(), "--dump-dom",
                                   url.c_str(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, &attributes,
                                   const_cast<char**>(argv.data()), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start chromium (scripts/setup installs it)";
    return "";
  }
  const auto deadline = steady_clock::now() + std::chrono::seconds(90);
  int status = 0;
  bool ended = false;
  while (!(ended = waitpid(pid, &status, WNOHANG) == pid) && steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(-pid, SIGKILL);  // helpers that outlive the browser, or the browser itself past the bound
  if (!ended) {
    waitpid(pid, &status, 0);
    ADD_FAILURE() << "chromium did not end within 90 s on " << shot;
  }
  std::ostringstream dom;
  dom << std::ifstream(out).rdbuf();
  return dom.str();
}

std::string Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos ? "" : "missing: " + part;
}

TEST_F(AdminPageTest, EachViewShowsTheServersStateInABrowser) {
  StartWithPage();
  ASSERT_FALSE(HasFatalFailure());
  LogInClient();
  ASSERT_FALSE(HasFatalFailure());
  const std::string base = "http://127.0.0.1:" + std::to_string(page_port_);
  const std::string key = "token=" + token_;

  utsname name{};
  uname(&name);
  const std::string net_user =
      talvex::core::GetNetDomainName() + "/" + getpwuid(geteuid())->pw_name;
  struct View {
    std::string shot, path;
    std::vector<std::string> shows;
    std::string matches{};  // a pattern the DOM must hold, where a fixed text cannot say
  };
  const std::string hint = "<span id=\"hint\">Сервер TServer. Подключений : 1</span>";
  const std::string icon = "<span id=\"icon\" class=\"icon on\">";
  const View views[] = {
      {"users", "/?" + key,
       {hint, icon, "Подключенные пользователи", "<li>&lt;&amp;&gt;&amp;lt;&lt;b&gt; {127.0.0.1} [",
        ">Обновить<", ">Закрыть<"}},
      {"servers", "/servers?" + key,
       {hint, "Список подключенных серверов",
        "<li>" + std::to_string(pid_) + " - talvex-server( Размер:", ">Обновить<"}},
      {"about", "/about?" + key,
       {hint, "Версия: 6.5.5.7", "<td id=\"net-user\">" + net_user + "</td>",
        "<td id=\"owner\"></td>", "M (Используется: ",
        "<td id=\"os\">" + talvex::core::GetOSName() + "/" + name.release + "</td>"},
       "<td id=\"memory\">\\d+M \\(Используется: \\d+%\\)</td>"},
      {"log", "/log?" + key + "#end",
       {hint, "Протокол работы сервера", "ЗАПУСК сервера TServer", "<a id=\"end\"></a></pre>"}},
      {"log-found", "/log?" + key + "&find=%D0%B7%D0%B0%D0%BF%D1%83%D1%81%D0%BA",  // "запуск"
       {"<mark id=\"found\">ЗАПУСК</mark> сервера TServer"}},
      {"log-not-found", "/log?" + key + "&find=%3Cnone%3E",
       {"Текст \"&lt;none&gt;\" не найден."}},
  };
  for (const View& view : views) {
    const std::string dom = Browse(dir_, base + view.path, view.shot);
    for (const std::string& part : view.shows) EXPECT_EQ(Contains(dom, part), "") << view.shot;
    EXPECT_TRUE(std::regex_search(dom, std::regex(view.matches))) << view.shot << " " << dom;
    EXPECT_EQ(dom.find("<b>"), std::string::npos) << view.shot;
  }
}

TEST_F(AdminPageTest, RequestsWithoutTheTokenOrFromAnotherHostGet403AndChangeNothing) {
  StartWithPage();
  ASSERT_FALSE(HasFatalFailure());
  const std::string port = std::to_string(page_port_);
  const std::string form = "application/x-www-form-urlencoded";
  struct Case {
    std::string what;
    bool post;
    std::string path;
    httplib::Headers headers;
    std::string body;
  };
  const Case cases[] = {
      {"no token", false, "/", {}, ""},
      {"a wrong token", false, "/?token=" + std::string(64, '0'), {}, ""},
      {"a wrong cookie", false, "/log", {{"Cookie", "talvex_admin=" + token_ + "0"}}, ""},
      {"a foreign host", false, "/?token=" + token_, {{"Host", "evil.example:" + port}}, ""},
      {"a foreign port", false, "/?token=" + token_, {{"Host", "127.0.0.1:1"}}, ""},
      {"a close without cookie or parameter", true, "/shutdown", {}, "token=" + token_},
      {"a close with the token outside its form", true, "/shutdown?token=" + token_, {}, ""},
      {"a close with a wrong form token", true, "/shutdown", WithCookie(),
       "token=" + std::string(64, 'a') + "&answer=yes"},
      {"a close from a foreign host", true, "/shutdown",
       {{"Cookie", "talvex_admin=" + token_}, {"Host", "localhost.evil.example:" + port}},
       "token=" + token_ + "&answer=yes"},
  };
  for (const Case& c : cases) {
    httplib::Result result = c.post ? Http().Post(c.path, c.headers, c.body, form)
                                    : Http().Get(c.path, c.headers);
    ASSERT_TRUE(result) << c.what;
    EXPECT_EQ(result->status, 403) << c.what;
    EXPECT_FALSE(result->has_header("Set-Cookie")) << c.what;
    EXPECT_EQ(result->body.find("TServer"), std::string::npos) << c.what;
  }
  // No GET closes.
  httplib::Result get_close = Http().Get("/shutdown?token=" + token_ + "&answer=yes");
  ASSERT_TRUE(get_close);
  EXPECT_NE(get_close->status, 200);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(Running());
  EXPECT_FALSE(LogHasLineStarting(std::string(" |") + kPageClose));

  // The token opens the page and sets the cookie, which then opens it alone.
  for (const std::string& host : {"127.0.0.1:" + port, "localhost:" + port}) {
    httplib::Result first = Http().Get("/?token=" + token_, {{"Host", host}});
    ASSERT_TRUE(first) << host;
    EXPECT_EQ(first->status, 200) << host;
    EXPECT_EQ(first->get_header_value("Set-Cookie"),
              "talvex_admin=" + token_ + "; Path=/; HttpOnly; SameSite=Strict");
  }
  httplib::Result by_cookie = Http().Get("/tray", WithCookie());
  ASSERT_TRUE(by_cookie);
  EXPECT_EQ(by_cookie->status, 200);

  // Loopback only: another local address does not reach the port.
  EXPECT_EQ(talvex::testing::ConnectTo(page_port_, "127.0.0.2"), -1);
  const int fd = talvex::testing::ConnectTo(page_port_);
  EXPECT_GE(fd, 0);
  if (fd >= 0) close(fd);
}

// The key's file lies outside the log folder, and no remote operation that reads files of the
// server hands it, or a text holding the key, to a registered client of an ordinary role.
TEST_F(AdminPageTest, NoRemoteOperationHandsTheKeyToAClient) {
  talvex::db::Query user(&db_);
  user.SetSQL("insert into clients_tree (ct_item_id, parent, display) values (3103, 1001, 'Простой')");
  user.Execute();
  user.SetSQL("insert into contacts (ct_item_id, login, password, user_role)"
              " values (3103, 'plain', :PASSWORD, 848)");
  user.DeclareVariable("PASSWORD", talvex::db::otString);
  user.SetVariable("PASSWORD", std::string(kPassword));
  user.Execute();
  db_.Commit();
  StartWithPage();
  if (HasFatalFailure()) return;
  LogInClient("plain");
  if (HasFatalFailure()) return;
  using talvex::remote::IKernel;
  const auto holds_key = [&](const std::string& text) { return text.find(token_) != std::string::npos; };

  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir_ / "log")) {
    EXPECT_NE(entry.path().filename(), "admin-page.url") << entry.path();
  }
  const std::string file = AdminAddressFile().string();
  for (const std::string& name :
       {std::string("admin-page.url"), file, std::string("../admin-page.url"),
        std::string("..\\admin-page.url"), std::string("USERLOG/../../admin-page.url"),
        (dir_ / "log" / ".." / "admin-page.url").string()}) {
    SCOPED_TRACE(name);
    std::string text = "unset";
    int32_t rcode = 1;
    kernel_->Call<&IKernel::Get_UserLog>(name, text, rcode);
    EXPECT_EQ(rcode, -202);
    EXPECT_FALSE(holds_key(text));
  }

  std::string log;
  int32_t rcode = 1;
  kernel_->Call<&IKernel::GetLog>(log, rcode);
  EXPECT_EQ(rcode, 0);
  EXPECT_FALSE(log.empty());
  EXPECT_FALSE(holds_key(log));
  talvex::Variant program_log;
  kernel_->Call<&IKernel::GetProtokolMethod>(program_log);
  if (!program_log.IsEmpty()) {
    const std::vector<uint8_t>& bytes = program_log.Bytes();
    EXPECT_FALSE(holds_key(std::string(bytes.begin(), bytes.end())));
  }
  talvex::core::TAnyArray none = talvex::core::TAnyArray::CreateTyped(
      {talvex::core::akInteger}, talvex::core::NullAware::kOn);
  kernel_->Call<&IKernel::MakeChangeLog>(0.0, 1e6, none.SaveToVariant(true), rcode);
  talvex::Variant rows;
  kernel_->Call<&IKernel::GetChangeLog>(
      "select docprop_id, document_id, docprop_value, modification_kind, date_modification"
      " from modification_log where strpos(docprop_value || modification_kind, '" + token_ + "') > 0",
      rows, rcode);
  EXPECT_EQ(rcode, 0);
}

// A key's file named inside the log folder is refused: the server runs without its page.
TEST_F(AdminPageTest, AKeyFileInsideTheLogFolderKeepsThePageOff) {
  admin_url_file_ = dir_ / "log" / "USERLOG" / "admin-page.url";
  StartServer();
  if (HasFatalFailure()) return;
  const auto deadline = steady_clock::now() + std::chrono::seconds(10);
  while (!LogHasLineStarting("?|Ошибка при запуске страницы администратора : файл адреса с ключом")) {
    ASSERT_LT(steady_clock::now(), deadline) << ::testing::PrintToString(Log());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_FALSE(fs::exists(AdminAddressFile()));
  EXPECT_FALSE(Http().Get("/"));
  EXPECT_TRUE(Running());
}

std::string FileText(const fs::path& file) {
  std::ostringstream text;
  text << std::ifstream(file).rdbuf();
  return text.str();
}

// Whether `file` comes to hold `text`; 30 s stands for a hang, not a speed.
bool FileShows(const fs::path& file, const std::string& text) {
  const auto deadline = steady_clock::now() + std::chrono::seconds(30);
  while (FileText(file).find(text) == std::string::npos) {
    if (steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// Whether the log in `folder` gets a line starting with `start`; 30 s stands for a hang, not a
// speed.
bool LogLineAppears(const fs::path& folder, const std::string& start) {
  const auto deadline = steady_clock::now() + std::chrono::seconds(30);
  while (steady_clock::now() < deadline) {
    for (const std::string& line : talvex::testing::ServerLogLines(folder)) {
      if (line.starts_with(start)) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// The line a server says on standard error (`output`) when it runs without its page, whose
// start and end are known.
std::string NoPageLine(const std::string& reason, const fs::path& log_folder) {
  return "\ntalvex-server: no admin page: " + reason +
         "; this server runs without it (AdminPagePort in the settings names the port); this "
         "start's log: " + talvex::testing::ServerLogFile(log_folder).string() + "\n";
}

TEST_F(AdminPageTest, ASecondServerOnThePagesPortRunsWithoutAPageAndLeavesTheFirstOnesAlone) {
  StartWithPage();
  ASSERT_FALSE(HasFatalFailure());
  const std::string first_key_file = FileText(AdminAddressFile());
  const std::string taken =
      "127.0.0.1:" + std::to_string(page_port_) + " is in use (another server's admin page?)";
  const pid_t second = StartAnother("log2");
  ASSERT_TRUE(LogLineAppears(dir_ / "log2", "?|Ошибка при запуске страницы администратора : " + taken))
      << ::testing::PrintToString(talvex::testing::ServerLogLines(dir_ / "log2"));
  EXPECT_EQ(waitpid(second, nullptr, WNOHANG), 0) << "the second server runs on, without a page";
  EXPECT_TRUE(FileShows(dir_ / "log2.txt", NoPageLine(taken, dir_ / "log2"))) << FileText(dir_ / "log2.txt");
  EXPECT_EQ(FileText(AdminAddressFile()), first_key_file);
  // Each request reaches the first server's page: with the port shared, the kernel handed about
  // half of them to the second, whose page refused the first one's key.
  for (int i = 0; i < 20; ++i) {
    const httplib::Result answer = Http().Get("/tray?token=" + token_);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200) << "request " << i;
  }
}

// Without --admin-url-file each server writes beside the program under its page's port, and
// removes that file alone when it stops.
TEST_F(AdminPageTest, ServersWithPagesOfTheirOwnEachKeepTheirOwnAddressFileBesideTheProgram) {
  admin_url_file_.clear();
  StartWithPage();
  ASSERT_FALSE(HasFatalFailure());
  const fs::path first_file = KeyFile();
  const std::string first_key_file = FileText(first_file);
  const int other_page = talvex::testing::FreePort();
  const fs::path second_file = BesideTheProgram(other_page);
  const pid_t second = StartAnother("log2", SettingsWithPage(other_page));
  ASSERT_TRUE(FileAppears(second_file)) << FileText(dir_ / "log2.txt");
  EXPECT_THAT(FileText(second_file),
              ::testing::StartsWith("http://127.0.0.1:" + std::to_string(other_page) + "/?token="));
  EXPECT_TRUE(FileShows(dir_ / "log2.txt", "talvex-server: admin page http://127.0.0.1:" +
                                                std::to_string(other_page) +
                                                "/, address with its key in " +
                                                second_file.string() + "\n"))
      << FileText(dir_ / "log2.txt");
  EXPECT_EQ(FileText(first_file), first_key_file);

  kill(second, SIGTERM);
  EXPECT_EQ(WaitForAnother(second, std::chrono::seconds(30)), 0);
  EXPECT_FALSE(fs::exists(second_file));
  EXPECT_FALSE(fs::exists(second_file.string() + ".lock"));
  EXPECT_EQ(FileText(first_file), first_key_file);
  const httplib::Result answer = Http().Get("/tray?token=" + token_);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);

  ASSERT_TRUE(PostClose(""));
  EXPECT_EQ(WaitForEnd(std::chrono::seconds(30)), 0);
  EXPECT_FALSE(fs::exists(first_file));
  EXPECT_FALSE(fs::exists(first_file.string() + ".lock"));
}

// A server told to write where a running server's file is writes nothing, runs without its
// page and, stopping, leaves that file; a file whose server was killed is written over.
TEST_F(AdminPageTest, ARunningServersAddressFileIsNeitherWrittenOverNorRemovedByAnother) {
  StartWithPage();
  ASSERT_FALSE(HasFatalFailure());
  const std::string first_key_file = FileText(AdminAddressFile());
  const int other_page = talvex::testing::FreePort();
  const fs::path other_settings = SettingsWithPage(other_page);
  const pid_t second = StartAnother("log2", other_settings);
  const std::string held = AdminAddressFile().string() +
                           " is the admin page address file of a running server (process " +
                           std::to_string(pid_) +
                           "); --admin-url-file FILE gives this one a file of its own";
  ASSERT_TRUE(LogLineAppears(dir_ / "log2", "?|Ошибка при запуске страницы администратора : " + held))
      << ::testing::PrintToString(talvex::testing::ServerLogLines(dir_ / "log2"));
  EXPECT_TRUE(FileShows(dir_ / "log2.txt", NoPageLine(held, dir_ / "log2"))) << FileText(dir_ / "log2.txt");
  EXPECT_EQ(waitpid(second, nullptr, WNOHANG), 0) << "the second server runs on, without a page";
  EXPECT_EQ(talvex::testing::ConnectTo(other_page), -1) << "its page's port is let go";
  EXPECT_EQ(FileText(AdminAddressFile()), first_key_file);

  kill(second, SIGTERM);
  EXPECT_EQ(WaitForAnother(second, std::chrono::seconds(30)), 0);
  EXPECT_EQ(FileText(AdminAddressFile()), first_key_file);
  const httplib::Result answer = Http().Get("/tray?token=" + token_);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);

  // Killed, the first server leaves its file and no lock: the next server takes the file.
  kill(pid_, SIGKILL);
  WaitForEnd(std::chrono::seconds(30));
  EXPECT_EQ(FileText(AdminAddressFile()), first_key_file);
  const pid_t third = StartAnother("log3", other_settings);
  ASSERT_TRUE(LogLineAppears(dir_ / "log3", " |Страница администратора: http://127.0.0.1:" +
                                                std::to_string(other_page) + "/"))
      << ::testing::PrintToString(talvex::testing::ServerLogLines(dir_ / "log3"));
  EXPECT_THAT(FileText(AdminAddressFile()),
              ::testing::StartsWith("http://127.0.0.1:" + std::to_string(other_page) + "/?token="));
  kill(third, SIGTERM);
  EXPECT_EQ(WaitForAnother(third, std::chrono::seconds(30)), 0);
  EXPECT_FALSE(fs::exists(AdminAddressFile()));
}

TEST_F(AdminPageTest, ASecondServerOnTheBrokersAddressEndsNamingTheWayOutAndLeavesTheFirstOnesFiles) {
  StartWithPage();
  ASSERT_FALSE(HasFatalFailure());
  const std::string first_key_file = FileText(AdminAddressFile());
  const std::string end_point = "giop:tcp:127.0.0.1:" + std::to_string(port_);
  const pid_t second = StartAnotherServer(end_point, dir_ / "log2", dir_ / "output2.txt");
  EXPECT_EQ(WaitForAnother(second, std::chrono::seconds(30)), 1);  // 30 s: a hang, not a speed
  EXPECT_THAT(FileText(dir_ / "output2.txt"),
              ::testing::HasSubstr(end_point + ": another server may be listening there; "
                                   "-ORBendPoint giop:tcp:HOST:PORT gives this one another address;"
                                   " this start's log: " + (dir_ / "log2").string() + "/"));
  // Its log says so too, not its header alone.
  EXPECT_TRUE(LogLineAppears(dir_ / "log2", "?|Cannot start the broker: "))
      << ::testing::PrintToString(talvex::testing::ServerLogLines(dir_ / "log2"));
  EXPECT_EQ(FileText(AdminAddressFile()), first_key_file);
  const httplib::Result answer = Http().Get("/tray?token=" + token_);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
}

TEST_F(AdminPageTest, WithAClientTheCloseAsksNoKeepsTheServerAndYesStopsIt) {
  StartWithPage();
  ASSERT_FALSE(HasFatalFailure());
  LogInClient();
  ASSERT_FALSE(HasFatalFailure());
  const int sessions_with_client = OtherSessions();
  EXPECT_GE(sessions_with_client, 2);  // the main session and the client's

  httplib::Result asked = PostClose("");
  ASSERT_TRUE(asked);
  EXPECT_EQ(asked->status, 200);
  EXPECT_EQ(Contains(asked->body, kQuestion), "");
  EXPECT_EQ(Contains(asked->body, ">Да</button>"), "");
  EXPECT_EQ(Contains(asked->body, ">Нет</button>"), "");

  httplib::Result no = PostClose("no");
  ASSERT_TRUE(no);
  EXPECT_EQ(no->status, 200);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_TRUE(Running());
  EXPECT_FALSE(LogHasLineStarting(std::string("!|") + kPageClose));

  httplib::Result yes = PostClose("yes");
  ASSERT_TRUE(yes);
  EXPECT_EQ(yes->status, 200);
  EXPECT_EQ(WaitForEnd(std::chrono::seconds(20)), 0);
  std::vector<std::string> log = Log();
  ASSERT_GE(log.size(), 3u);
  log.erase(log.begin(), log.end() - 3);
  EXPECT_EQ(log, (std::vector<std::string>{std::string("!|") + kPageClose + "1",
                                           " |ОСТАНОВ сервера TServer",
                                           " |" + std::string(80, '*')}));
  EXPECT_FALSE(fs::exists(AdminAddressFile()));
  // The client's and the main session are gone with the server.
  const auto deadline = steady_clock::now() + std::chrono::seconds(10);
  while (OtherSessions() > 0 && steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(OtherSessions(), 0);
}

TEST_F(AdminPageTest, WithoutClientsOnePostStopsTheServer) {
  StartWithPage();
  ASSERT_FALSE(HasFatalFailure());
  httplib::Result closing = PostClose("");
  ASSERT_TRUE(closing);
  EXPECT_EQ(closing->status, 200);
  EXPECT_EQ(closing->body.find(kQuestion), std::string::npos);
  EXPECT_EQ(WaitForEnd(std::chrono::seconds(20)), 0);
  EXPECT_TRUE(LogHasLineStarting(std::string(" |") + kPageClose + "0"));
  EXPECT_TRUE(LogHasLineStarting(" |ОСТАНОВ сервера TServer"));
}

}  // namespace
