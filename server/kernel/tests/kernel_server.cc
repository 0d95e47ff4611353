/*
 * Runs the kernel's test server and the helpers its suites share. KernelServer::Get builds one
 * instance lazily. The constructor creates a test database and a folder named by the process id,
 * sets the administrator's password through an owner session and writes the settings file. It then
 * starts the child, whose StartServer installs the globals, the factories and the control object's
 * factory, and finally creates the control object through a client broker. A global test
 * environment deletes the instance after the last test. Free functions log in through a kernel
 * stub or with hand-written GIOP requests, read log and protocol lines, and flatten packed tables
 * into text rows. LoggedInTest puts a fresh administrator login around each test.
 */
#include "server/kernel/tests/kernel_server.h"

#include <omniORB4/CORBA.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "platform/db/query.h"
#include "server/core/tables/any_array.h"
#include "platform/host/event_loop.h"
#include "platform/orb/registry.h"
#include "platform/orb/testing/raw_giop.h"
#include "platform/testing/owner_session.h"
#include "platform/text/strings.h"
#include "platform/text/utf.h"
#include "server/core/log/log_file.h"
#include "server/core/sessions/registration_key.h"
#include "server/core/host/notvisi_host.h"
#include "server/core/settings/settings.h"
#include "server/core/sessions/session_manager.h"
#include "server/core/log/tests/stamp_free_lines.h"
#include "server/core/users/users_registry.h"
#include "server/directory/directory_factories.h"
#include "server/docformz/docformz_factory.h"
#include "server/kernel/kernel_factory.h"
#include "server/kernel/login_handshake.h"
#include "server/kernel/login_warm_up.h"
#include "server/remote/registration.h"
#include "server/remote/variant_caps.h"
#include "server/report_jobs/job_worker.h"
#include "server/reports/report_xls_factory.h"

namespace talvex::kernel::testing {
namespace {

namespace fs = std::filesystem;

// The child's server: what talvex-server sets up before it serves.
void StartServer(orb::Broker& broker, const fs::path& dir) {
  // The settings file and log folder are set first, because the registry, session manager and host
  // built below read them.
  core::SetSettingsFile(dir / "talvex.reg");
  core::SetLogFolder(dir / "log");
  // Never freed: the broker's threads use them until the child ends. The loop never runs, so
  // the host's timer never ticks by itself: the tests sweep and release objects through the
  // control object. No limit on unregistered objects: the suites' objects stay until released.
  auto* oscm = new core::TOSCM;
  // The registry and the session manager refer to each other. The registry takes the manager at
  // construction, and the manager gets the registry through SetUsers.
  auto* users = new core::TUsers(dir / "log" / "USERLOG", oscm);
  oscm->SetUsers(users);
  // Logins take warm sessions, as the server's do.
  oscm->KeepWarmSessions(2, 1, WarmUpLoginSession);
  core::SetOSCM(oscm);
  core::SetUsrMgr(users);
  auto* loop = new host::EventLoop;
  auto* host = new core::TNotVisiHost(*loop, users, oscm);
  host->Startup();
  // The report job worker, as talvex-server runs it; the Start operations wake it.
  new report_jobs::JobWorker(oscm->Services());
  RegisterKernelFactory();
  directory::RegisterDirectoryFactories();
  docformz::RegisterDocFormzFactory();
  reports::RegisterReportXlsFactory();
  RegisterKernelControl(broker);
  // The request limit is set after every factory is registered, using the size constant of the
  // remote variant caps.
  broker.SetUnregisteredRequestLimit(remote::caps::kUnregisteredRequestOctets);
}

// Created by Get and deleted by ServerEnvironment; it is null between the two.
KernelServer* server = nullptr;
// Read only by the constructor, so keys passed after the first Get never reach the running server.
std::string start_keys;  // StartWithKeys'

// Ends the server after the last test.
class ServerEnvironment : public ::testing::Environment {
 public:
  void TearDown() override {
    // The pointer is reset as well, so a later Get would build a fresh server instead of using a
    // deleted one.
    delete server;
    server = nullptr;
  }
};
// The environment is registered during static initialisation, before gtest runs any test.
[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new ServerEnvironment);

}  // namespace

void KernelServer::StartWithKeys(std::string keys) { start_keys = std::move(keys); }

KernelServer& KernelServer::Get() {
  // The server is built on the first call only. Nothing guards this against concurrent first
  // calls.
  if (server == nullptr) server = new KernelServer;
  return *server;
}

KernelServer::~KernelServer() {
  // The teardown order matters. The control stub goes before the client broker it uses, the broker
  // before the server process, and the owner session before the database it is connected to.
  control_.reset();
  client_.reset();
  server_.reset();
  db_.reset();
  database_.reset();
  std::error_code ec;
  // Setting TALVEX_KEEP_TEST_DIR keeps the folder for inspection. Removal errors are collected in
  // `ec` and ignored.
  if (std::getenv("TALVEX_KEEP_TEST_DIR") == nullptr) fs::remove_all(dir_, ec);
}

KernelServer::KernelServer() {
  database_ = std::make_unique<talvex::testing::TestDatabase>();
  // The process id in the folder name keeps concurrent test executables apart. Any folder left
  // under the same name is removed before use.
  dir_ = fs::temp_directory_path() / ("talvex_kernel_test_" + std::to_string(getpid()));
  fs::remove_all(dir_);
  fs::create_directories(dir_ / "log");
  db_ = std::make_unique<db::Session>();
  talvex::testing::LogOnAsOwner(*db_, database_->conninfo());
  db::Query set_password(db_.get());
  set_password.SetSQL("update contacts set password = :PASSWORD where login = :LOGIN");
  set_password.DeclareVariable("PASSWORD", db::otString);
  set_password.DeclareVariable("LOGIN", db::otString);
  set_password.SetVariable("PASSWORD", std::string(kAdminPassword));
  set_password.SetVariable("LOGIN", std::string(kAdminLogin));
  set_password.Execute();
  // The commit makes the new password visible to the server's own sessions.
  db_->Commit();
  // The settings file must exist before the child starts, since StartServer points the settings at
  // this folder's talvex.reg.
  WriteSettings("", "", start_keys);

  remote::RegisterInterfaces();
  RegisterKernelControlStub();
  // The path is copied so the lambda captures it by value rather than capturing `this`.
  const fs::path dir = dir_;
  server_ = std::make_unique<orb::testing::ServerProcess>(
      [dir](orb::Broker& broker) { StartServer(broker, dir); });
  client_ = std::make_unique<orb::Broker>(args_.argc, args_.argv);
  CORBA::Object_var factory =
      client_->orb()->string_to_object(server_->Ior("KernelControlFactory").c_str());
  std::unique_ptr<orb::Stub> stub =
      orb::CreateRemoteObject(factory, "KernelControl", kKernelControlIid);
  // Ownership moves out of the generic stub and into control_ through the downcast.
  control_.reset(dynamic_cast<KernelControlStub*>(stub.release()));
}

std::string KernelServer::Conninfo() const { return database_->conninfo(); }

void KernelServer::LogOnRegistered(db::Session& db, int32_t user) const {
  // Registration keys are taken before LogOn, so the session has its LogOnKey when register_user
  // is called.
  core::TakeRegistrationKeysAtLogOn();
  db.LogOn(talvex::testing::ServerRole(), "", Conninfo());
  db::Query q(&db);
  // The user number and the session's log-on key are placed directly into the SQL text, with the
  // key inside quotes.
  q.SetSQL("select documents.register_user(" + std::to_string(user) + ", 1, '" + db.LogOnKey() + "')");
  q.Execute();
  db.Commit();
}

void KernelServer::WriteSettings(const std::string& extra, const std::string& directories,
                                 const std::string& keys) {
  const std::string key = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\TALVEX\\TALVEX";
  const std::string service = "\"ServiceName\"=\"" + database_->conninfo() +
                              "\"\n\"UserName\"=\"" + talvex::testing::ServerRole() + "\"\n\"Password\"=\"\"\n";
  // The file is written under a temporary name first, so the server never reads a half-written
  // settings file.
  const fs::path temp = dir_ / "talvex.reg.new";
  {
    std::ofstream out(temp);
    out << "Windows Registry Editor Version 5.00\n\n"
        << key << "]\n"
        << service << "\"Descr\"=\"Тестовая база\"\n"
        << "\"HandshakeKey\"=\"" << kTestHandshakeKey << "\"\n"
        // Every suite's client logs in from 127.0.0.1: one suite's wrong passwords must not
        // delay another's logins there. The throttle's own suite sets the limit in `extra`.
        << "\"AddressLoginFailures\"=dword:00002710\n"
        << extra << "\n"
        << key << "\\SERVICES\\TEST]\n"
        << service << "\"Descr\"=\"Тестовая база\"\n\n"
        << key << "\\DIRECTORIES]\n"
        << "\"UPDATES\"=\"" << DownloadFolder("UPDATES").string() << "\"\n"
        << "\"" << AccountUpdates() << "\"=\"" << DownloadFolder(AccountUpdates()).string() << "\"\n"
        << directories << "\n"
        << keys << "\n";
  }
  // The permissions are narrowed to the owner before the file takes the real name.
  fs::permissions(temp, fs::perms::owner_read | fs::perms::owner_write);
  // Renamed into place: the server reads the file at any time.
  fs::rename(temp, dir_ / "talvex.reg");
}

std::string KernelServer::AccountUpdates() {
  // The role name is upper-cased and appended to "UPDATES_" to form the directory name.
  return "UPDATES_" + text::UpperCase(talvex::testing::ServerRole());
}

fs::path KernelServer::DownloadFolder(const std::string& name) const {
  const fs::path folder = dir_ / "files" / name;
  // Called on every lookup. An existing folder is left as it is.
  fs::create_directories(folder);
  return folder;
}

std::unique_ptr<remote::TKernelStub> KernelServer::NewKernel() {
  CORBA::Object_var reference = NewKernelReference();
  return KernelStubOf(reference);
}

CORBA::Object* KernelServer::NewKernelReference() { return NewObjectReference("Kernel"); }

std::unique_ptr<remote::TKernelStub> KernelServer::KernelStubOf(CORBA::Object* reference) {
  std::unique_ptr<orb::Stub> stub = orb::CreateStub(remote::kKernelIid, reference);
  return std::unique_ptr<remote::TKernelStub>(dynamic_cast<remote::TKernelStub*>(stub.release()));
}

// The factory's name is the instance name followed by "Factory", so "Kernel" resolves
// "KernelFactory".
CORBA::Object* KernelServer::NewObjectReference(const std::string& instance) {
  CORBA::Object_var factory =
      client_->orb()->string_to_object(server_->Ior(instance + "Factory").c_str());
  return orb::CreateInstance(factory, instance);
}

std::unique_ptr<orb::Stub> KernelServer::NewObject(const std::string& instance, const char* iid) {
  CORBA::Object_var factory =
      client_->orb()->string_to_object(server_->Ior(instance + "Factory").c_str());
  return orb::CreateRemoteObject(factory, instance, iid);
}

std::vector<std::string> KernelServer::Log(std::size_t from) const {
  // The server's current log is the one written last: NewProtocol starts new ones.
  fs::path current;
  fs::file_time_type newest;
  // The .log file with the latest write time is chosen. The first candidate is taken
  // unconditionally, so `newest` is set before it is ever compared.
  for (const fs::directory_entry& entry : fs::directory_iterator(dir_ / "log")) {
    if (entry.is_regular_file() && entry.path().extension() == ".log" &&
        (current.empty() || entry.last_write_time() > newest)) {
      current = entry.path();
      newest = entry.last_write_time();
    }
  }
  std::vector<std::string> lines;
  if (!current.empty()) lines = LogLines(current);
  // A start past the end yields nothing. For example, with 5 lines and `from` 7, min(7, 5) = 5
  // lines are erased.
  lines.erase(lines.begin(), lines.begin() + std::min(from, lines.size()));
  return lines;
}

std::vector<std::string> LogLines(const fs::path& file) {
  std::vector<std::string> lines = talvex::testing::StampFreeLines(file);
  // Only the first line is dropped, so an empty file stays empty.
  if (!lines.empty()) lines.erase(lines.begin());  // the file's header
  return lines;
}

Registration LogIn(remote::TKernelStub& kernel, const std::string& login,
                   const std::string& password, const std::string& version, int32_t vc,
                   const std::string& address) {
  Registration r;
  std::string timestamp;
  int32_t greeting = 0;
  // The greeting's answer fills `timestamp`, the challenge that the digest below depends on.
  // `greeting` is not read afterwards.
  kernel.Call<&remote::IKernel::WellcomeNN>(login, address, version, timestamp, 0, vc, "",
                                            greeting);
  const std::string digest = LoginDigest(password, kTestHandshakeKey + timestamp);
  kernel.Call<&remote::IKernel::RegisterUser>(login, digest, address, version, 0, r.info, vc,
                                              r.schema_id, "", "", r.result);
  // A usernum is read only when the info came back as a byte array; otherwise it stays -1.
  if (r.info.IsByteArray()) {
    core::TAnyArray row =
        core::TAnyArray::CreateFromVariant(r.info, true, core::NullAware::kOn);
    // The user number is the cell at row 0, column 0 of the unpacked info.
    r.usernum = row.GetValue(0, 0).ToInt32();
  }
  return r;
}

int32_t LogInFrom(KernelServer& server, const std::string& from, const std::string& login,
                  const std::string& password) {
  return LogInFrom(*server.NewKernel(), from, login, password);
}

int32_t LogInFrom(remote::TKernelStub& kernel, const std::string& from, const std::string& login,
                  const std::string& password) {
  const orb::testing::ObjectAddress address = orb::testing::AddressOf(kernel.object());
  // The connection is opened from the local address `from`, so the server sees that peer, whatever
  // the greeting claims.
  orb::testing::RawConnection connection(address.host, address.port, from);
  const auto call = [&](orb::testing::GiopRequest& request) {
    connection.Send(request.Message());
    std::optional<orb::testing::GiopReply> reply = connection.Receive(std::chrono::seconds(30));
    // Each call waits at most 30 seconds. A missing reply or a nonzero reply status throws.
    if (!reply || reply->status != 0) throw std::runtime_error("a login's call from " + from + " failed");
    return *reply;
  };
  // Request ids 1 and 2 number the two requests. The body follows WellcomeNN's inputs in order:
  // login, address, version, two longs and an empty string, as LogIn passes 0, vc and "".
  orb::testing::GiopRequest greeting(1, address.key, "WellcomeNN");
  greeting.body().WString(text::Utf8ToUtf16(login));
  greeting.body().WString(u"127.0.0.1");
  greeting.body().WString(text::Utf8ToUtf16(kClientVersion));
  greeting.body().Long(0);
  greeting.body().Long(1);
  greeting.body().WString(u"");
  const orb::testing::GiopReply greeted = call(greeting);
  orb::testing::CdrReader answer(greeted);
  // The reply's first long is skipped, and the wide string after it is the challenge.
  answer.Long();
  const std::string timestamp = text::Utf16ToUtf8(answer.WString());

  orb::testing::GiopRequest registration(2, address.key, "RegisterUser");
  registration.body().WString(text::Utf8ToUtf16(login));
  registration.body().WString(text::Utf8ToUtf16(LoginDigest(password, kTestHandshakeKey + timestamp)));
  registration.body().WString(u"127.0.0.1");
  registration.body().WString(text::Utf8ToUtf16(kClientVersion));
  registration.body().Long(0);
  registration.body().Long(1);
  registration.body().WString(u"");
  registration.body().WString(u"");
  // The registration's answer is the first long of the reply.
  const int32_t result = call(registration).LongAt(0);
  // Only a successful login is disconnected, so no client stays registered after the call.
  if (result == 0) kernel.Call<&remote::IKernel::DisconnectUser>();
  return result;
}

std::string ProtocolFile(db::Session& db, int32_t usernum) {
  db::Query q(&db);
  q.SetSQL("select file_name from user_log where usernum = :N order by ulog_id desc");
  q.DeclareVariable("N", db::otInteger);
  q.SetVariable("N", usernum);
  q.Execute();
  // The query sorts by ulog_id descending, so the first row is the newest registration. When there
  // is no row the answer is "".
  return q.Eof() ? "" : q.Field(0).AsString();
}

bool HasLine(const std::vector<std::string>& lines, char mark, const std::string& text) {
  // Only an exact match counts: mark, a bar, then the whole text.
  return std::find(lines.begin(), lines.end(), std::string(1, mark) + "|" + text) != lines.end();
}

}  // namespace talvex::kernel::testing

namespace talvex::kernel::testing {

bool HasLineEnding(const std::vector<std::string>& lines, char mark, const std::string& text) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
    // The length check comes before indexing line[0] and line[1], so lines shorter than two
    // characters never match.
    return line.size() >= 2 && line[0] == mark && line[1] == '|' && line.ends_with(text);
  });
}

namespace {

// The lines' first lines of their messages: each cut at its first escaped line break.
std::vector<std::string> MessageHeads(const std::vector<std::string>& lines) {
  std::vector<std::string> heads;
  for (const std::string& line : lines) {
    // When a break is absent, find gives npos. The minimum of two npos values is npos, so the
    // whole line is kept. For example, "E|fail\\ndetail" becomes "E|fail".
    heads.push_back(line.substr(0, std::min(line.find("\\r"), line.find("\\n"))));
  }
  return heads;
}

}  // namespace

bool HasMessage(const std::vector<std::string>& lines, char mark, const std::string& text) {
  return HasLine(MessageHeads(lines), mark, text);
}

bool HasMessageEnding(const std::vector<std::string>& lines, char mark, const std::string& text) {
  return HasLineEnding(MessageHeads(lines), mark, text);
}

namespace {

std::string RowText(core::TAnyArray& table, int32_t r) {
  std::string row;
  // Cells are joined by "|". A nested cell recurses, with its rows joined by ";" inside brackets,
  // so one row can read "1|[a|b;c|d]".
  for (int32_t c = 0; c < table.TypesCount(); ++c) {
    if (c) row += "|";
    if (table.Types(c) != core::akNested) {
      row += table.GetValue(r, c).ToString();
      continue;
    }
    core::TAnyArray& nested = table.GetNested(r, c);
    row += "[";
    for (int32_t n = 0; n < nested.Count(); ++n) row += (n ? ";" : "") + RowText(nested, n);
    row += "]";
  }
  return row;
}

}  // namespace

std::vector<std::string> TableRows(const Variant& list) {
  core::TAnyArray table = core::TAnyArray::CreateFromVariant(list, true, core::NullAware::kOn);
  std::vector<std::string> rows;
  for (int32_t r = 0; r < table.Count(); ++r) rows.push_back(RowText(table, r));
  return rows;
}

void LoggedInTest::SetUp() {
  kernel_ = server_.NewKernel();
  const Registration r = LogIn(*kernel_, kAdminLogin, kAdminPassword);
  // A failed login ends the test here, leaving usernum_ at -1.
  ASSERT_EQ(r.result, 0);
  usernum_ = r.usernum;
}

void LoggedInTest::TearDown() {
  // The disconnect is skipped when SetUp never made a kernel object.
  if (kernel_ != nullptr) kernel_->Call<&remote::IKernel::DisconnectUser>();
}

std::string KernelServer::Run(const std::string& sql) {
  db::Query q(db_.get());
  q.SetSQL(sql);
  q.Execute();
  // A value is read only when the statement produced an open result set with at least one row. The
  // query is closed before the commit.
  std::string value = q.Active() && !q.Eof() ? q.Field(0).AsString() : "";
  q.Close();
  db_->Commit();
  return value;
}

// The static Run goes through the process's single KernelServer.
std::string LoggedInTest::Run(const std::string& sql) { return KernelServer::Get().Run(sql); }

bool LoggedInTest::ProtocolHas(const std::string& text) const {
  // Every line after the protocol file's header is searched for `text` as a substring.
  for (const std::string& line : LogLines(ProtocolFile(server_.Db(), usernum_))) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

}  // namespace talvex::kernel::testing
