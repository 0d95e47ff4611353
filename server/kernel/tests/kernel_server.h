#pragma once
// The test server of the kernel's suites: one per test executable, a child process serving
// KernelFactory over IIOP on its own database (cloned from the reference schema) with its own
// settings file, log folder and download folder, as talvex-server would. The test process
// talks to it as a client does, and reads its log and the database directly.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/session.h"
#include "platform/orb/broker.h"
#include "platform/orb/testing/server_process.h"
#include "platform/testing/test_database.h"
#include "platform/variant/variant.h"
#include "server/kernel/tests/kernel_control.h"
#include "server/remote/stubs.h"

namespace talvex::kernel::testing {

// The administrator's password in the test database, and the handshake key of the settings.
inline constexpr char kAdminLogin[] = "admin";
inline constexpr char kAdminPassword[] = "Пароль-42";
inline constexpr char kTestHandshakeKey[] = "TestKey0123456789abcdefgh";

class KernelServer {
 public:
  // Starts the server (once per process) and a client broker; both end, and the folder is
  // removed, when the test program's tests are done.
  static KernelServer& Get();
  // Further settings keys the server starts with (a second database service, say), as
  // WriteSettings' `keys`: read before the first Get(); a later WriteSettings drops them.
  static void StartWithKeys(std::string keys);
  ~KernelServer();

  // A new kernel object of the server, as a client makes it.
  std::unique_ptr<remote::TKernelStub> NewKernel();
  // The same as a bare reference (the caller releases it), and a stub for such a reference.
  CORBA::Object* NewKernelReference();
  static std::unique_ptr<remote::TKernelStub> KernelStubOf(CORBA::Object* reference);
  // A new object of the factory "<instance>Factory" as a bare reference (the caller releases
  // it), and a stub of the interface `iid` for a new one.
  CORBA::Object* NewObjectReference(const std::string& instance);
  std::unique_ptr<orb::Stub> NewObject(const std::string& instance, const char* iid);
  // The server's test control object.
  KernelControlStub& Control() { return *control_; }

  // Rewrites the settings file: the base values (database, services, handshake key, a
  // per-address limit of wrong passwords far above what the suites reach from their one
  // address, download folders) followed by `extra` lines of the main key ("\"Name\"=\"value\"",
  // which win over the base's),
  // `directories` lines of the DIRECTORIES key and `keys`, whole further keys ("[...]" and
  // their lines; "\\" in the key names).
  void WriteSettings(const std::string& extra = "", const std::string& directories = "",
                     const std::string& keys = "");

  // The server log's lines as mark + "|" + text (time left out), from line `from` on.
  std::vector<std::string> Log(std::size_t from = 0) const;
  std::size_t LogSize() const { return Log().size(); }

  // The folder that the settings' directory name `name` stands for (made on first use).
  std::filesystem::path DownloadFolder(const std::string& name) const;
  // The download folder's name of the database account the server logs on as.
  static std::string AccountUpdates();
  const std::filesystem::path& dir() const { return dir_; }

  // A session of the test process on the server's database (autonomous from the server's), as
  // the schema's owner: fixtures make and change the schema's objects, which the server's
  // role may not.
  db::Session& Db() { return *db_; }
  // Runs `sql` on Db() and commits; the text of the first field of its first row ("" when it
  // returns none).
  std::string Run(const std::string& sql);
  // The server's database as a libpq connection string.
  std::string Conninfo() const;
  // Runs `sql` on the server's database as the superuser, committed at once: for what no
  // transaction may hold (VACUUM). The first field of the first row ("" for none).
  std::string RunAsSuperuser(const std::string& sql) const { return database_->RunAsSuperuser(sql); }
  // `db` logged on to the server's database as the server's role and registered in DOCUMENTS
  // as `user` with its session's registration key, as an object's session is; committed.
  void LogOnRegistered(db::Session& db, int32_t user) const;
  // The server's process (for the benchmarks' memory figures).
  pid_t ServerPid() const { return server_->pid(); }

 private:
  KernelServer();

  std::filesystem::path dir_;
  std::unique_ptr<talvex::testing::TestDatabase> database_;
  std::unique_ptr<orb::testing::ServerProcess> server_;
  orb::testing::LoopbackArgs args_;
  std::unique_ptr<orb::Broker> client_;
  std::unique_ptr<db::Session> db_;
  std::unique_ptr<KernelControlStub> control_;
};

// What a greeting and a registration answered.
struct Registration {
  int32_t result = 1;
  Variant info;
  int32_t schema_id = -5;
  int32_t usernum = -1;  // column 0 of the info row, -1 without one
};

// Greets the kernel (WellcomeNN, service 0) and registers with the digest of `password` and
// the challenge just received.
Registration LogIn(remote::TKernelStub& kernel, const std::string& login,
                   const std::string& password, const std::string& version = "6.5.5.7",
                   int32_t vc = 1, const std::string& address = "127.0.0.1");

// As LogIn, with requests written by hand and sent from the local address `from` (a peer
// address of its own, "127.0.0.2"), on a new kernel object of the server: what the
// registration answered (a failure of the test when a call failed). The greeting claims the
// address 127.0.0.1 whatever `from` is.
int32_t LogInFrom(KernelServer& server, const std::string& from, const std::string& login,
                  const std::string& password);
// The same on `kernel`, a new kernel object of any server.
int32_t LogInFrom(remote::TKernelStub& kernel, const std::string& from, const std::string& login,
                  const std::string& password);

// The registration's protocol file as created (user_log.file_name of usernum's newest row).
std::string ProtocolFile(db::Session& db, int32_t usernum);

// A log or protocol file's lines after its first, as mark + "|" + text (time left out).
std::vector<std::string> LogLines(const std::filesystem::path& file);

// True when one of the lines is mark + "|" + text.
bool HasLine(const std::vector<std::string>& lines, char mark, const std::string& text);
// True when one of the lines begins with mark + "|" and ends with text.
bool HasLineEnding(const std::vector<std::string>& lines, char mark, const std::string& text);
// As HasLine and HasLineEnding, for the first line of a message: what comes before the first
// line break a message holds (escaped in its line: "\r" or "\n"), such as the one before
// the database's call stack that follows its error.
bool HasMessage(const std::vector<std::string>& lines, char mark, const std::string& text);
bool HasMessageEnding(const std::vector<std::string>& lines, char mark, const std::string& text);

// A packed list's rows (NullAware on), each as its cells' texts joined by "|"; a nested cell
// shows as its rows in brackets, joined by ";".
std::vector<std::string> TableRows(const Variant& list);

// A suite whose every test works as a fresh client of the administrator: logged in through a
// kernel object of its own in SetUp, disconnected in TearDown.
class LoggedInTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs `sql` in the test process's own session and commits; the text of the first field of
  // its first row ("" when it returns none).
  static std::string Run(const std::string& sql);
  // Whether a line of the client's protocol file holds `text`.
  bool ProtocolHas(const std::string& text) const;

  KernelServer& server_ = KernelServer::Get();
  std::unique_ptr<remote::TKernelStub> kernel_;
  int32_t usernum_ = -1;
};

}  // namespace talvex::kernel::testing
