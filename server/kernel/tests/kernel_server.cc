#include "server/kernel/tests/kernel_server.h"

#include <omniORB4/CORBA.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>

#include "platform/db/query.h"
#include "platform/host/event_loop.h"
#include "platform/orb/registry.h"
#include "server/core/log_file.h"
#include "server/core/notvisi_host.h"
#include "server/core/settings.h"
#include "server/kernel/kernel_factory.h"
#include "server/remote/registration.h"

namespace talvex::kernel::testing {
namespace {

namespace fs = std::filesystem;

// The child's server: what talvex-server sets up before it serves.
void StartServer(const fs::path& dir) {
  core::SetSettingsFile(dir / "talvex.reg");
  core::SetLogFolder(dir / "log");
  // Never freed: the broker's threads use them until the child ends. The loop never runs, so
  // the host's timer never ticks by itself.
  auto* loop = new host::EventLoop;
  auto* host = new core::TNotVisiHost(*loop, nullptr, nullptr);
  host->Startup();
  RegisterKernelFactory();
}

KernelServer* server = nullptr;

// Ends the server after the last test.
class ServerEnvironment : public ::testing::Environment {
 public:
  void TearDown() override {
    delete server;
    server = nullptr;
  }
};
[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new ServerEnvironment);

}  // namespace

KernelServer& KernelServer::Get() {
  if (server == nullptr) server = new KernelServer;
  return *server;
}

KernelServer::~KernelServer() {
  client_.reset();
  server_.reset();
  db_.reset();
  database_.reset();
  std::error_code ec;
  fs::remove_all(dir_, ec);
}

KernelServer::KernelServer() {
  database_ = std::make_unique<talvex::testing::TestDatabase>();
  dir_ = fs::temp_directory_path() / ("talvex_kernel_test_" + std::to_string(getpid()));
  fs::remove_all(dir_);
  fs::create_directories(dir_ / "log");
  db_ = std::make_unique<db::Session>();
  db_->LogOn("postgres", "", database_->conninfo());
  db::Query set_password(db_.get());
  set_password.SetSQL("update contacts set password = :PASSWORD where login = :LOGIN");
  set_password.DeclareVariable("PASSWORD", db::otString);
  set_password.DeclareVariable("LOGIN", db::otString);
  set_password.SetVariable("PASSWORD", std::string(kAdminPassword));
  set_password.SetVariable("LOGIN", std::string(kAdminLogin));
  set_password.Execute();
  db_->Commit();
  WriteSettings();

  remote::RegisterInterfaces();
  const fs::path dir = dir_;
  server_ = std::make_unique<orb::testing::ServerProcess>(
      [dir](orb::Broker&) { StartServer(dir); });
  client_ = std::make_unique<orb::Broker>(args_.argc, args_.argv);
}

void KernelServer::WriteSettings(const std::string& extra) {
  const std::string key = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\TALVEX\\TALVEX";
  const std::string service = "\"ServiceName\"=\"" + database_->conninfo() +
                              "\"\n\"UserName\"=\"postgres\"\n\"Password\"=\"\"\n";
  const fs::path temp = dir_ / "talvex.reg.new";
  {
    std::ofstream out(temp);
    out << "Windows Registry Editor Version 5.00\n\n"
        << key << "]\n"
        << service << "\"Descr\"=\"Тестовая база\"\n"
        << "\"HandshakeKey\"=\"" << kTestHandshakeKey << "\"\n"
        << extra << "\n"
        << key << "\\SERVICES\\TEST]\n"
        << service << "\"Descr\"=\"Тестовая база\"\n\n"
        << key << "\\DIRECTORIES]\n"
        << "\"UPDATES\"=\"" << DownloadFolder("UPDATES").string() << "\"\n"
        << "\"UPDATES_POSTGRES\"=\"" << DownloadFolder("UPDATES_POSTGRES").string() << "\"\n";
  }
  fs::permissions(temp, fs::perms::owner_read | fs::perms::owner_write);
  // Renamed into place: the server reads the file at any time.
  fs::rename(temp, dir_ / "talvex.reg");
}

fs::path KernelServer::DownloadFolder(const std::string& name) const {
  const fs::path folder = dir_ / "files" / name;
  fs::create_directories(folder);
  return folder;
}

std::unique_ptr<remote::TKernelStub> KernelServer::NewKernel() {
  CORBA::Object_var factory = client_->orb()->string_to_object(server_->Ior("KernelFactory").c_str());
  std::unique_ptr<orb::Stub> stub =
      orb::CreateRemoteObject(factory, "Kernel", remote::kKernelIid);
  return std::unique_ptr<remote::TKernelStub>(dynamic_cast<remote::TKernelStub*>(stub.release()));
}

std::vector<std::string> KernelServer::Log(std::size_t from) const {
  std::vector<std::string> lines;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir_ / "log")) {
    if (!entry.is_regular_file() || entry.path().extension() != ".log") continue;
    std::ifstream in(entry.path());
    std::string line;
    std::getline(in, line);  // the file's header
    const std::regex first(R"((.) \d\d-[A-Z][a-z]{2}-\d{4} \d\d:\d\d:\d\d (.*))");
    while (std::getline(in, line)) {
      std::smatch m;
      if (std::regex_match(line, m, first)) {
        lines.push_back(m[1].str() + "|" + m[2].str());
      } else {
        lines.push_back(line.empty() ? "" : "|" + line.substr(std::min<size_t>(23, line.size())));
      }
    }
  }
  lines.erase(lines.begin(), lines.begin() + std::min(from, lines.size()));
  return lines;
}

bool HasLine(const std::vector<std::string>& lines, char mark, const std::string& text) {
  return std::find(lines.begin(), lines.end(), std::string(1, mark) + "|" + text) != lines.end();
}

}  // namespace talvex::kernel::testing
