#include "server/core/settings/settings.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>

#include <fstream>
#include <regex>
#include <set>

#include "platform/text/utf.h"
#include "server/core/log/log_file.h"
#include "server/core/settings/value_names.h"

namespace talvex::core {
namespace {

namespace fs = std::filesystem;

// A settings file as regedit exports it (UTF-16LE with a byte order mark), in a fresh folder
// that also holds this test's server log.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("talvex_settings_test_" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    SetLogFolder(dir_ / "log");
    SetSettingsFile(dir_ / "talvex.reg");
  }
  void TearDown() override { fs::remove_all(dir_); }

  void WriteSettings(const std::string& body,
                     fs::perms perms = fs::perms::owner_read | fs::perms::owner_write) {
    const std::u16string text =
        text::Utf8ToUtf16("Windows Registry Editor Version 5.00\r\n\r\n" + body);
    std::ofstream out(dir_ / "talvex.reg", std::ios::binary | std::ios::trunc);
    out << "\xFF\xFE";
    for (char16_t c : text) out << static_cast<char>(c & 0xFF) << static_cast<char>(c >> 8);
    out.close();
    fs::permissions(dir_ / "talvex.reg", perms);
  }

  // The server log's lines after its first.
  std::vector<std::string> LogLines() {
    std::ifstream in(LogFile().FileName());
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    if (!lines.empty()) lines.erase(lines.begin());
    return lines;
  }

  fs::path dir_;
};

const char kMain[] = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\TALVEX\\TALVEX]\r\n";

TEST_F(SettingsTest, MainLogonSetsOnlyTheValuesThatExist) {
  std::string service = "keep", user = "keep", password = "keep";
  EXPECT_FALSE(ReadMainLogon(service, user, password));  // no file: the key does not open
  EXPECT_EQ(service + user + password, "keepkeepkeep");

  WriteSettings(std::string(kMain) +
                "\"ServiceName\"=\"host=/tmp dbname=talvex\"\r\n\"Password\"=\"\"\r\n");
  EXPECT_TRUE(ReadMainLogon(service, user, password));
  EXPECT_EQ(service, "host=/tmp dbname=talvex");
  EXPECT_EQ(user, "keep");  // missing: left alone
  EXPECT_EQ(password, "");  // empty: read as empty

  WriteSettings("[HKEY_LOCAL_MACHINE\\SOFTWARE\\OTHER]\r\n\"ServiceName\"=\"x\"\r\n");
  EXPECT_FALSE(ReadMainLogon(service, user, password));
  EXPECT_TRUE(LogLines().empty());
}

TEST_F(SettingsTest, ServiceListInEnumerationOrderWithOracleHomeCarriedOver) {
  WriteSettings(std::string(kMain) +
                "\"Descr\"=\"Main\"\r\n\"OracleDir\"=\"FILES\"\r\n\"OracleHome\"=\"/home0\"\r\n"
                "\"ClentExeName\"=\"client.exe\"\r\n"
                // Listed out of order: enumerated as a, B, c, D.
                "[HKEY_LOCAL_MACHINE\\SOFTWARE\\TALVEX\\TALVEX\\SERVICES\\D]\r\n"
                "\"Descr\"=\"Main\"\r\n\"ServiceName\"=\"db4\"\r\n"
                "[HKEY_LOCAL_MACHINE\\SOFTWARE\\TALVEX\\TALVEX\\SERVICES\\c]\r\n"
                "\"Descr\"=\"Main\"\r\n\"ServiceName\"=\"db3\"\r\n\"Password\"=\"\"\r\n"
                "[HKEY_LOCAL_MACHINE\\SOFTWARE\\TALVEX\\TALVEX\\SERVICES\\B]\r\n"
                "\"Descr\"=\"Склад\"\r\n\"OracleHome\"=\"/"
                "home2\"\r\n\"UserName\"=\"u2\"\r\n\"Password\"=\"p2\"\r\n"
                "[HKEY_LOCAL_MACHINE\\SOFTWARE\\TALVEX\\TALVEX\\SERVICES\\a]\r\n"
                "\"Descr\"=\"main\"\r\n\"ServiceName\"=\"db1\"\r\n");
  std::vector<TSConnect> list(3);  // a list that already holds entries is cleared
  ASSERT_TRUE(ReadServiceList(list));
  struct Expected {
    int index;
    const char* descr;
    const char* service;
    const char* user;
    const char* password;
    bool is_default;
    const char* home;
  };
  const Expected expected[] = {
      {0, "main", "db1", "", "", false, "/home0"},  // case differs: not the default
      {1, "Склад", "", "u2", "p2", false, "/home2"},
      {2, "Main", "db3", "", "", true, "/home2"},  // carried over from B
      {3, "Main", "db4", "", "", true, "/home2"},  // duplicate description: listed too
  };
  ASSERT_EQ(list.size(), std::size(expected));
  for (size_t i = 0; i < list.size(); ++i) {
    SCOPED_TRACE(i);
    const TSConnect& s = list[i];
    const Expected& e = expected[i];
    EXPECT_EQ(s.Index, e.index);
    EXPECT_EQ(s.Descr, e.descr);
    EXPECT_EQ(s.ServiceName, e.service);
    EXPECT_EQ(s.UserName, e.user);
    EXPECT_EQ(s.Password, e.password);
    EXPECT_EQ(s.IsDefault, e.is_default);
    EXPECT_EQ(s.OracleHome, e.home);
    EXPECT_EQ(s.ClientExeName, "client.exe");
    EXPECT_EQ(s.OracleDir, "FILES");
  }

  WriteSettings(kMain);  // no SERVICES key
  EXPECT_FALSE(ReadServiceList(list));
  EXPECT_TRUE(list.empty());
}

// Each service's guard logon: its subkey's, else the main key's, else the role scripts/db makes
// with the password from libpq's password file.
TEST_F(SettingsTest, GuardLogonOfEachService) {
  const std::string services = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\TALVEX\\TALVEX\\SERVICES\\";
  std::vector<TSConnect> list;
  WriteSettings(std::string(kMain) + services + "a]\r\n\"UserName\"=\"server\"\r\n");
  ASSERT_TRUE(ReadServiceList(list));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].GuardUserName, "talvex_guard");
  EXPECT_EQ(list[0].GuardPassword, "");

  WriteSettings(std::string(kMain) + "\"GuardUserName\"=\"guard\"\r\n\"GuardPassword\"=\"g\"\r\n" +
                services + "a]\r\n\"Descr\"=\"A\"\r\n" + services +
                "b]\r\n\"GuardUserName\"=\"guard_b\"\r\n" + services +
                "c]\r\n\"GuardPassword\"=\"\"\r\n");
  ASSERT_TRUE(ReadServiceList(list));
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].GuardUserName + "/" + list[0].GuardPassword, "guard/g");
  EXPECT_EQ(list[1].GuardUserName + "/" + list[1].GuardPassword, "guard_b/g");
  EXPECT_EQ(list[2].GuardUserName + "/" + list[2].GuardPassword, "guard/");
}

TEST_F(SettingsTest, DownloadAndPluginValues) {
  WriteSettings(std::string(kMain) + "\"OracleDir\"=\"FILES\"\r\n\"PluginVersion\"=\"1.2\"\r\n");
  std::string dir, exe = "keep", plugin = "keep", version;
  EXPECT_TRUE(ReadClientExe(dir, exe));
  EXPECT_EQ(dir, "FILES");
  EXPECT_EQ(exe, "keep");
  EXPECT_TRUE(ReadPlugin(dir, plugin));
  EXPECT_EQ(plugin, "keep");
  EXPECT_FALSE(ReadPluginVersion(version, plugin));  // no PluginName
  EXPECT_EQ(version, "1.2");                         // delivered all the same

  WriteSettings(std::string(kMain) +
                "\"PluginVersion\"=\"1.3\"\r\n\"PluginName\"=\"\"\r\n"
                "\"LogFolder\"=\"/var/log/talvex\"\r\n");
  EXPECT_TRUE(ReadPluginVersion(version, plugin));
  EXPECT_EQ(version, "1.3");
  EXPECT_EQ(plugin, "");
  EXPECT_EQ(ReadLogFolder(), "/var/log/talvex");
}

TEST_F(SettingsTest, EndPointSecretsSwitchesAndDirectories) {
  std::string key = "keep";
  std::filesystem::path folder = "keep";
  EXPECT_FALSE(ReadHandshakeKey(key));
  EXPECT_FALSE(ReadWindowsLogonAllowed());
  EXPECT_FALSE(ReadDirectoryFolder("UPDATES", folder));

  WriteSettings(std::string(kMain) + "\"WindowsLogon\"=\"0\"\r\n");
  EXPECT_TRUE(ReadHandshakeKey(key));
  EXPECT_EQ(key, "keep");  // missing: left alone
  EXPECT_FALSE(ReadWindowsLogonAllowed());
  EXPECT_FALSE(ReadDirectoryFolder("UPDATES", folder));  // no DIRECTORIES key

  std::string end_point = "keep";
  EXPECT_TRUE(ReadOrbEndPoint(end_point));
  EXPECT_EQ(end_point, "keep");

  WriteSettings(std::string(kMain) +
                "\"ORBendPoint\"=\"giop:tcp:127.0.0.1:2809\"\r\n"
                "\"HandshakeKey\"=\"abc\"\r\n\"WindowsLogon\"=\"1\"\r\n"
                "[HKEY_LOCAL_MACHINE\\SOFTWARE\\TALVEX\\TALVEX\\DIRECTORIES]\r\n"
                "\"Updates\"=\"/srv/talvex/updates\"\r\n");
  EXPECT_TRUE(ReadHandshakeKey(key));
  EXPECT_EQ(key, "abc");
  EXPECT_TRUE(ReadOrbEndPoint(end_point));
  EXPECT_EQ(end_point, "giop:tcp:127.0.0.1:2809");
  EXPECT_TRUE(ReadWindowsLogonAllowed());
  EXPECT_TRUE(ReadDirectoryFolder("UPDATES", folder));
  EXPECT_EQ(folder, "/srv/talvex/updates");
  EXPECT_FALSE(ReadDirectoryFolder("UPDATES_ADMIN", folder));
  EXPECT_FALSE(ReadDirectoryFolder("", folder));
  EXPECT_EQ(folder, "/srv/talvex/updates");
  EXPECT_TRUE(LogLines().empty());
}

TEST_F(SettingsTest, AFileOrValueThatCannotBeReadIsLoggedAndReadsAsNoKey) {
  std::string service, user, password;
  WriteSettings(std::string(kMain) + "\"UserName\"=dword:00000001\r\n");
  EXPECT_FALSE(ReadMainLogon(service, user, password));
  std::ofstream(dir_ / "talvex.reg") << "[HKEY_LOCAL_MACHINE\\SOFTWARE\\TALVEX\\TALVEX]\n";
  EXPECT_FALSE(ReadMainLogon(service, user, password));
  std::vector<std::string> lines = LogLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].starts_with("? ") &&
              lines[0].ends_with("Settings : Invalid data type for 'UserName'"))
      << lines[0];
  EXPECT_TRUE(lines[1].starts_with("? ") &&
              lines[1].find("talvex.reg:1: not a registry export file") != std::string::npos)
      << lines[1];
}

// The file is parsed again only when it changed (device, inode, size, modification time); a
// file changed within the last moments is parsed at every read, since a second write could
// get the same time from the kernel's coarse clock.
TEST_F(SettingsTest, ParsesTheFileAgainOnlyWhenItChanges) {
  const fs::path file = dir_ / "talvex.reg";
  const auto write = [&](int seconds) {
    char dword[16];
    std::snprintf(dword, sizeof dword, "%08x", seconds);
    WriteSettings(std::string(kMain) + "\"ShutdownSeconds\"=dword:" + dword + "\r\n");
  };
  const auto set_modified = [&](const timespec& when) {
    const timespec times[2] = {when, when};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  };
  const auto modified = [&] {
    struct stat st;
    stat(file.c_str(), &st);
    return st.st_mtim;
  };

  write(5);
  timespec old = modified();
  old.tv_sec -= 10;
  set_modified(old);
  EXPECT_EQ(ReadShutdownSeconds(), 5);

  write(7);  // the same size, in place
  set_modified(old);
  EXPECT_EQ(ReadShutdownSeconds(), 5);  // the same version: the parse is kept
  old.tv_nsec = (old.tv_nsec + 1) % 1000000000;
  set_modified(old);
  EXPECT_EQ(ReadShutdownSeconds(), 7);

  // A file just written is read again at every read, even when a second write leaves it with
  // the same version.
  write(8);
  const timespec now = modified();
  EXPECT_EQ(ReadShutdownSeconds(), 8);
  write(9);
  set_modified(now);
  EXPECT_EQ(ReadShutdownSeconds(), 9);
}

// A file that does not parse is read once per version, as one that does, and its refusal logged
// once per version; a file past 1 MiB is refused by its size with a clear line, and its values
// read as missing.
TEST_F(SettingsTest, AFileThatIsRefusedIsReadAndLoggedOncePerVersion) {
  const fs::path file = dir_ / "talvex.reg";
  // Written with a modification time long past (`modified`, seconds since the epoch), so
  // that its parse may be kept.
  const auto write = [&](const std::string& header, const std::string& tail, time_t modified) {
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        << header << "\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\TALVEX\\TALVEX]\n"
        << "\"ShutdownSeconds\"=dword:00000007\n" << tail;
    const timespec times[2] = {{modified, 0}, {modified, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  };

  write("Windows Registry Editor Version 5.01", "", 1'700'000'000);
  EXPECT_EQ(ReadShutdownSeconds(), 10);
  // Mended in place with the same size and time: still the version that was refused.
  write("Windows Registry Editor Version 5.00", "", 1'700'000'000);
  EXPECT_EQ(ReadShutdownSeconds(), 10);

  write("Windows Registry Editor Version 5.00", "; " + std::string(size_t{3} << 20, 'x'),
        1'700'000'100);
  EXPECT_EQ(ReadShutdownSeconds(), 10);
  EXPECT_EQ(ReadShutdownSeconds(), 10);
  const std::vector<std::string> lines = LogLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("talvex.reg:1: not a registry export file"), std::string::npos) << lines[0];
  EXPECT_TRUE(lines[1].starts_with("? ") &&
              lines[1].ends_with("Settings : " + file.string() +
                                 ": larger than 1048576 bytes, too large for a settings file"))
      << lines[1];
  write("Windows Registry Editor Version 5.00", "", 1'700'000'200);
  EXPECT_EQ(ReadShutdownSeconds(), 7);
}

// What the start-up says when the server's key cannot be read: the file and the reason, once;
// until it has said it, the readers log nothing, and afterwards they do not repeat it. A key
// that the file names only as the parent of its subkeys (a misspelt one) does not open.
TEST_F(SettingsTest, TheStartUpNamesTheFileAndWhyTheKeyCannotBeRead) {
  const std::string file = (dir_ / "talvex.reg").string();
  const std::string key = "HKEY_LOCAL_MACHINE\\SOFTWARE\\TALVEX\\TALVEX";
  struct Case {
    std::string body;  // "" for no file
    std::string fault;
    std::string said;
  };
  const Case cases[] = {
      {"", "файл настроек " + file + " не прочитан: No such file or directory",
       "the settings file " + file + " cannot be read: No such file or directory"},
      {"[HKEY_LOCAL_MACHINE\\SOFTWARE\\TALVEX\\TALVEKS]\r\n\"UserName\"=\"x\"\r\n"
       "[HKEY_LOCAL_MACHINE\\SOFTWARE\\TALVEX\\TALVEX\\SERVICES\\LOCAL]\r\n\"UserName\"=\"x\"\r\n",
       "в файле настроек " + file + " нет ключа " + key,
       "the settings file " + file + " lacks the key [" + key + "]"},
      {std::string(kMain) + "\"UserName\"\r\n",
       "файл настроек не принят: " + file + ":4: expected '=' after the value name",
       "the settings file is refused: " + file + ":4: expected '=' after the value name"},
      {std::string(kMain) + "\"UserName\"=\"x\"\r\n", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    fs::remove(dir_ / "talvex.reg");
    if (!c.body.empty()) WriteSettings(c.body);
    const size_t before = LogLines().size();
    DeferSettingsReports();
    std::string service, user, password;
    EXPECT_EQ(ReadMainLogon(service, user, password), c.fault.empty());
    std::vector<TSConnect> services;
    ReadServiceList(services);
    EXPECT_EQ(LogLines().size(), before);
    const SettingsFault fault = MainKeyFault();
    EXPECT_EQ(fault.logged, c.fault);
    EXPECT_EQ(fault.said, c.said);
    EXPECT_EQ(ReadMainLogon(service, user, password), c.fault.empty());
    EXPECT_EQ(ReadShutdownSeconds(), 10);
    EXPECT_EQ(LogLines().size(), before);
  }
}

TEST_F(SettingsTest, WarnsWhenEveryoneMayReadPasswords) {
  const fs::perms private_file = fs::perms::owner_read | fs::perms::owner_write;
  const fs::perms public_file = private_file | fs::perms::group_read | fs::perms::others_read;
  struct Case {
    std::string body;
    fs::perms perms;
    bool warned;
  };
  const std::string services = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\TALVEX\\TALVEX\\SERVICES\\a]\r\n";
  const Case cases[] = {
      {std::string(kMain) + "\"Password\"=\"secret\"\r\n", public_file, true},
      {std::string(kMain) + "\"Password\"=\"secret\"\r\n", private_file, false},
      {std::string(kMain) + "\"Password\"=\"\"\r\n", public_file, false},
      {std::string(kMain) + "\"ServiceName\"=\"host=/tmp password=secret\"\r\n", public_file, true},
      {std::string(kMain) + services + "\"Password\"=\"secret\"\r\n", public_file, true},
      {std::string(kMain) + services + "\"GuardPassword\"=\"secret\"\r\n", public_file, true},
      {std::string(kMain) + "\"Password\"=\"secret\"\r\n", private_file | fs::perms::group_read,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    WriteSettings(c.body, c.perms);
    const size_t before = LogLines().size();
    WarnIfSettingsExposed();
    std::vector<std::string> lines = LogLines();
    lines.erase(lines.begin(), lines.begin() + before);
    EXPECT_EQ(lines.size(), c.warned ? 1u : 0u);
    for (const std::string& line : lines) {
      EXPECT_TRUE(line.starts_with("! ")) << line;
      EXPECT_EQ(line.find("secret"), std::string::npos);
    }
  }
}

// A misspelt value name is named, per key, as the file spells it; names ignore case, a
// setting of the main key counts nothing in a service's, and the names of DIRECTORIES and
// ReportCommands are the administrator's own.
TEST_F(SettingsTest, NamesTheValueNamesItDoesNotReadKeyByKey) {
  const std::string services = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\TALVEX\\TALVEX\\SERVICES\\";
  WriteSettings(std::string(kMain) +
                "\"ServiceName\"=\"db\"\r\n\"AdminPagPort\"=dword:00000afa\r\n\"maxcontactcalls\"=dword:1\r\n"
                "\"Zeta\"=\"\"\r\n" +
                services + "LOCAL]\r\n\"ServiceName\"=\"db\"\r\n\"Passwort\"=\"\"\r\n"
                "\"MaxContactCalls\"=dword:1\r\n" +
                services + "OTHER]\r\n\"GuardUserName\"=\"g\"\r\n"
                "[HKEY_LOCAL_MACHINE\\SOFTWARE\\TALVEX\\TALVEX\\DIRECTORIES]\r\n\"Whatever\"=\"/tmp\"\r\n"
                "[HKEY_LOCAL_MACHINE\\SOFTWARE\\TALVEX\\TALVEX\\ReportCommands]\r\n\"x\"=\"/bin/true\"\r\n");
  const std::vector<UnknownValues> unknown = UnknownValueNames();
  ASSERT_EQ(unknown.size(), 2u);
  EXPECT_EQ(unknown[0].key, kSettingsKey);
  EXPECT_EQ(unknown[0].names, (std::vector<std::string>{"AdminPagPort", "Zeta"}));
  EXPECT_EQ(unknown[1].key, std::string(kSettingsKey) + "\\SERVICES\\LOCAL");
  EXPECT_EQ(unknown[1].names, (std::vector<std::string>{"MaxContactCalls", "Passwort"}));

  WriteSettings("[HKEY_LOCAL_MACHINE\\SOFTWARE\\OTHER]\r\n\"Zeta\"=\"\"\r\n");
  EXPECT_TRUE(UnknownValueNames().empty());
}

// Every value name that etc/talvex.reg's comment gives, and every one it sets, is one the server
// reads: a setting whose name was left out of the table fails here.
TEST(ValueNames, EveryNameOfTheSettingsFilesCommentIsKnown) {
  std::ifstream in(TALVEX_SETTINGS_EXAMPLE);
  ASSERT_TRUE(in) << TALVEX_SETTINGS_EXAMPLE;
  // The comment's value names are written as one word of capitalised parts ("KnownLoginDays",
  // "ORBendPoint"); units and the subkeys' names are not value names.
  const std::set<std::string> not_values = {"KiB", "MiB", "GiB", "ReportCommands"};
  const std::regex word("[A-Za-z]+"), value_name("[A-Z][A-Za-z]*[a-z][A-Z][A-Za-z]*|ORB[A-Za-z]+");
  std::set<std::string> named;
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with(";")) continue;
    for (std::sregex_iterator it(line.begin(), line.end(), word), end; it != end; ++it) {
      const std::string name = it->str();
      if (std::regex_match(name, value_name) && !not_values.contains(name)) named.insert(name);
    }
  }
  EXPECT_GT(named.size(), 40u);
  for (const std::string& name : named) EXPECT_TRUE(KnownValueName(name, kInMainKey)) << name;

  SetSettingsFile(TALVEX_SETTINGS_EXAMPLE);
  EXPECT_TRUE(UnknownValueNames().empty());
}

TEST(ServiceNameForLog, MasksThePasswordOfAConnectionString) {
  const std::pair<std::string, std::string> cases[] = {
      {"ORCL", "ORCL"},
      {"host=/var/tmp/pg port=5432 dbname=talvex", "host=/var/tmp/pg port=5432 dbname=talvex"},
      // Rebuilt in libpq's order of options.
      {"host=h password=secret dbname=talvex", "password=***** dbname=talvex host=h"},
      {"host='/a b' password='x y'", "password=***** host='/a b'"},
      {"postgresql://u:secret@localhost:5/db",
       "user=u password=***** dbname=db host=localhost port=5"},
  };
  for (const auto& [input, expected] : cases)
    EXPECT_EQ(ServiceNameForLog(input), expected) << input;
}

}  // namespace
}  // namespace talvex::core
