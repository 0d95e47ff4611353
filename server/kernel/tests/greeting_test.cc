// Greetings, the expected version and the update downloads, over IIOP against the test server.
#include <gtest/gtest.h>

#include <fstream>

#include "server/kernel/login_handshake.h"
#include "server/kernel/tests/kernel_server.h"

namespace talvex::kernel {
namespace {

using remote::IKernel;
using testing::HasLine;
using testing::KernelServer;

class GreetingTest : public ::testing::Test {
 protected:
  // The settings are written with no extra entries before and after every test, so whatever one
  // test writes (including a hand-made talvex.reg) never carries into the next.
  void SetUp() override { server_.WriteSettings(); }
  void TearDown() override { server_.WriteSettings(); }

  // One server instance is shared by all tests; each test opens its own kernel connection on it.
  KernelServer& server_ = KernelServer::Get();
};

// The challenge part of a timestamp: what precedes the date and time.
bool LooksLikeAChallenge(const std::string& timestamp) {
  // The trailing date and time are always 19 characters, so a 1100-character timestamp leaves a
  // challenge part of 1081. A string shorter than 19 wraps length around, but the size test below
  // rejects it first.
  const std::size_t length = timestamp.size() - std::string("dd.mm.yyyy hh:mm:ss").size();
  // The whole timestamp must be at least 1019 characters and its challenge part at most 1999.
  if (timestamp.size() < 1019 || length > 1999) return false;
  for (std::size_t i = 0; i < length; ++i) {
    // Only the challenge part is scanned: each character must lie between space and 'y'. The date
    // and time are not checked.
    if (timestamp[i] < ' ' || timestamp[i] > 'y') return false;
  }
  return true;
}

TEST_F(GreetingTest, WellcomeNNHandsOutAFreshChallengeEvenForAWrongVersion) {
  auto kernel = server_.NewKernel();
  std::string first, second, third;
  int32_t result = 1;
  ASSERT_EQ(kernel->Call<&IKernel::WellcomeNN>("admin", "127.0.0.1", "6.5.5.7", first, 0, 1, "",
                                               result),
            0);
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(LooksLikeAChallenge(first)) << first.size();

  // A second greeting with the same arguments must hand out a different challenge.
  kernel->Call<&IKernel::WellcomeNN>("admin", "127.0.0.1", "6.5.5.7", second, 0, 1, "", result);
  EXPECT_NE(first, second);

  // A wrong version gives -689, yet a valid challenge is still returned.
  kernel->Call<&IKernel::WellcomeNN>("admin", "127.0.0.1", "6.4.0.0", third, 0, 0, "", result);
  EXPECT_EQ(result, -689);
  EXPECT_TRUE(LooksLikeAChallenge(third));
}

TEST_F(GreetingTest, WellcomeChecksTheVersionOnlyWhenTheLowByteOfVcAsks) {
  auto kernel = server_.NewKernel();
  const std::size_t log = server_.LogSize();
  std::string timestamp = "stale";
  int32_t result = 0;
  // The vc argument is 1, so its low byte asks for the check. The wrong version gives -689,
  // empties the timestamp and logs a '!' line naming the user.
  kernel->Call<&IKernel::Wellcome>("ivanov", "10.0.0.1", "6.4.0.0", timestamp, 0, 1, result);
  EXPECT_EQ(result, -689);
  EXPECT_EQ(timestamp, "");
  EXPECT_TRUE(HasLine(server_.Log(log), '!',
                      "Пользователь : ivanov. Версия клиентского ПО не совпадает."));

  // 256 is 0x100, whose low byte is 0, so no version check runs and the wrong version passes with
  // a fresh challenge.
  kernel->Call<&IKernel::Wellcome>("ivanov", "10.0.0.1", "6.4.0.0", timestamp, 0, 256, result);
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(LooksLikeAChallenge(timestamp));
  kernel->Call<&IKernel::Wellcome>("ivanov", "10.0.0.1", "6.5.5.7", timestamp, 0, 1, result);
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(LooksLikeAChallenge(timestamp));
}

TEST_F(GreetingTest, WellcomeExComparesThePluginVersionOnlyWhenBothValuesExist) {
  auto kernel = server_.NewKernel();
  int32_t result = 1;
  // With neither PluginVersion nor PluginName configured, any plugin version is accepted.
  kernel->Call<&IKernel::WellcomeEx>("ivanov", "", "1.0", result);
  EXPECT_EQ(result, 0);

  server_.WriteSettings("\"PluginVersion\"=\"2.1\"");
  kernel->Call<&IKernel::WellcomeEx>("ivanov", "", "1.0", result);
  EXPECT_EQ(result, 0);  // no PluginName

  // Only with both values present is "1.0" compared to "2.1" and refused.
  server_.WriteSettings("\"PluginVersion\"=\"2.1\"\n\"PluginName\"=\"plugin.dll\"");
  const std::size_t log = server_.LogSize();
  kernel->Call<&IKernel::WellcomeEx>("ivanov", "", "1.0", result);
  EXPECT_EQ(result, -689);
  EXPECT_TRUE(HasLine(server_.Log(log), '!', "Пользователь : ivanov. Версия плагина не совпадает."));
  kernel->Call<&IKernel::WellcomeEx>("ivanov", "", "2.1", result);
  EXPECT_EQ(result, 0);
}

TEST_F(GreetingTest, VersionInfoNamesTheExpectedClientVersion) {
  auto kernel = server_.NewKernel();
  std::string version;
  int32_t rcode = 1;
  kernel->Call<&IKernel::VersionInfo>(version, rcode);
  EXPECT_EQ(rcode, 0);
  EXPECT_EQ(version, "6.5.5.7");
}

void WriteFile(const std::filesystem::path& file, const std::string& content) {
  // The stream is binary and truncating, so the file holds exactly these bytes, including the NUL
  // in the client image.
  std::ofstream(file, std::ios::binary | std::ios::trunc) << content;
}

TEST_F(GreetingTest, DownloadsReadOnlyNamedFilesOfMappedFolders) {
  auto kernel = server_.NewKernel();
  // The length is given explicitly because the content contains a NUL byte, which would otherwise
  // end the string.
  WriteFile(server_.DownloadFolder("UPDATES") / "client.exe", std::string("MZ\0\x01\xFF", 5));
  WriteFile(server_.DownloadFolder("UPDATES") / "plugin.dll", "plugin");

  // Each case gives the settings, which call to make, and the expected status, bytes and file
  // name. When line is not null, it also gives the log line to find with its mark.
  struct Case {
    const char* settings;
    bool plugin;  // DownLoadVersionEx, else DownLoadVersion
    int32_t rcode;
    std::string content, fname;
    char mark;
    const char* line;
  } cases[] = {
      {"\"OracleDir\"=\"UPDATES\"\n\"ClentExeName\"=\"client.exe\"", false, 0,
       std::string("MZ\0\x01\xFF", 5), "client.exe", 0, nullptr},
      {"\"OracleDir\"=\"UPDATES\"\n\"ClentExeName\"=\"gone.exe\"", false, -202, "", "gone.exe", '!',
       "Не найден файл на сервере =  gone.exe"},
      {"\"OracleDir\"=\"UPDATES\"\n\"ClentExeName\"=\"  \"", false, -201, "", "", '?',
       "Реестр. Не указано наименование клиентского модуля"},
      {"\"OracleDir\"=\"UPDATES\"", false, -201, "", "", '?',
       "Реестр. Не указано наименование клиентского модуля"},
      {"\"OracleDir\"=\"UPDATES\"\n\"ClentExeName\"=\"../talvex.reg\"", false, -201, "",
       "../talvex.reg", 0, nullptr},
      {"\"OracleDir\"=\"ELSEWHERE\"\n\"ClentExeName\"=\"client.exe\"", false, -201, "",
       "client.exe", '?',
       "Error during DownLoad client.exe : ORA-22285: non-existent directory or file for "
       "FILEEXISTS operation"},
      {"\"OracleDir\"=\"UPDATES\"\n\"PluginName\"=\"plugin.dll\"", true, 0, "plugin",
       "plugin.dll", 0, nullptr},
      {"\"OracleDir\"=\"UPDATES\"\n\"PluginName\"=\" \"", true, -201, "", "", '?',
       "Реестр. Не указано наименование клиентского модуля"},
      {"\"OracleDir\"=\"UPDATES\"\n\"PluginName\"=\"none.dll\"", true, -202, "", "none.dll", '!',
       "Не найден файл на сервере =  none.dll"},
  };
  // The cases share one kernel connection, so each must rewrite the settings itself. The trace
  // shows which settings failed.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    server_.WriteSettings(c.settings);
    // The log is read only from this offset, so lines from earlier cases cannot satisfy the check.
    const std::size_t log = server_.LogSize();
    Variant list;
    std::string fname;
    int32_t rcode = 1;
    if (c.plugin) {
      kernel->Call<&IKernel::DownLoadVersionEx>(list, fname, rcode);
    } else {
      kernel->Call<&IKernel::DownLoadVersion>(list, fname, rcode);
    }
    EXPECT_EQ(rcode, c.rcode);
    // The configured name is echoed back even on failure, except for blank names, which come back
    // empty.
    EXPECT_EQ(fname, c.fname);
    // An empty expected content means the list must stay an empty Variant. Otherwise it must be a
    // byte array equal to the file's bytes.
    if (c.content.empty()) {
      EXPECT_TRUE(list.IsEmpty());
    } else {
      ASSERT_TRUE(list.IsByteArray());
      EXPECT_EQ(std::string(list.Bytes().begin(), list.Bytes().end()), c.content);
    }
    if (c.line != nullptr) {
      EXPECT_TRUE(HasLine(server_.Log(log), c.mark, c.line));
    }
  }
}

TEST_F(GreetingTest, DownloadWithoutTheSettingsKeyIsRefused) {
  auto kernel = server_.NewKernel();
  // The settings file holds only an unrelated registry key, so neither download call finds its
  // section.
  std::ofstream(server_.dir() / "talvex.reg")
      << "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\OTHER]\n";
  const std::size_t log = server_.LogSize();
  Variant list;
  std::string fname;
  int32_t rcode = 1;
  kernel->Call<&IKernel::DownLoadVersion>(list, fname, rcode);
  EXPECT_EQ(rcode, -201);
  kernel->Call<&IKernel::DownLoadVersionEx>(list, fname, rcode);
  EXPECT_EQ(rcode, -201);
  EXPECT_EQ(fname, "");
  std::vector<std::string> lines = server_.Log(log);
  // One refusal line is expected per call, so exactly two.
  EXPECT_EQ(std::count(lines.begin(), lines.end(),
                       "?|Реестр. Не прописаны данные для выгрузки текущей версии"),
            2);
}

}  // namespace
}  // namespace talvex::kernel
