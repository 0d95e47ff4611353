#include "server/tests/server_clients.h"

#include <omniORB4/CORBA.h>

#include <fstream>
#include <sstream>

#include "platform/db/query.h"
#include "platform/db/session.h"
#include "platform/testing/owner_session.h"
#include "server/remote/registration.h"

namespace talvex::testing {

void ServerClientTest::SetUp() {
  ServerChildTest::SetUp();
  if (HasFatalFailure()) return;
  WriteClientSettings();
  db::Session db;
  LogOnAsOwner(db, database_.conninfo());
  db::Query password(&db);
  password.SetSQL("update contacts set password = :PASSWORD where login = 'admin'");
  password.DeclareVariable("PASSWORD", db::otString);
  password.SetVariable("PASSWORD", std::string(kernel::testing::kAdminPassword));
  password.Execute();
  db.Commit();
  broker_ = std::make_unique<orb::Broker>(args_.argc, args_.argv);
  remote::RegisterInterfaces();
}

void ServerClientTest::TearDown() {
  ServerChildTest::TearDown();
  broker_.reset();
}

void ServerClientTest::WriteClientSettings(const std::string& extra) {
  WriteSettings(std::string("\"HandshakeKey\"=\"") + kernel::testing::kTestHandshakeKey + "\"\n" +
                "\"WarmSessions\"=dword:00000000\n" + extra);
}

std::string ServerClientTest::Run(const std::string& sql) {
  db::Session db;
  LogOnAsOwner(db, database_.conninfo());
  db::Query q(&db);
  q.SetSQL(sql);
  q.Execute();
  const std::string first = q.Active() && !q.Eof() && q.FieldCount() > 0 ? q.Field(0).AsString() : "";
  q.Close();
  db.Commit();
  return first;
}

void ServerClientTest::AddContact(int32_t id, const std::string& login) {
  const std::string n = std::to_string(id);
  Run("insert into clients_tree (ct_item_id, parent, display) values (" + n + ", 1001, '" + login + "')");
  Run("insert into contacts (ct_item_id, login, password, user_role) values (" + n + ", '" + login +
      "', 'secret', 848)");
}

std::unique_ptr<orb::Stub> ServerClientTest::NewObject(const std::string& instance, const char* iid) {
  CORBA::Object_var factory = broker_->orb()->string_to_object(
      ("corbaloc::127.0.0.1:" + std::to_string(port_) + "/" + instance + "Factory").c_str());
  return orb::CreateRemoteObject(factory, instance, iid);
}

std::unique_ptr<remote::TKernelStub> ServerClientTest::NewKernel() {
  std::unique_ptr<orb::Stub> stub = NewObject("Kernel", remote::kKernelIid);
  return std::unique_ptr<remote::TKernelStub>(dynamic_cast<remote::TKernelStub*>(stub.release()));
}

std::unique_ptr<remote::TKernelStub> ServerClientTest::LogIn(const std::string& login,
                                                             const std::string& password,
                                                             kernel::testing::Registration* registration) {
  std::unique_ptr<remote::TKernelStub> kernel = NewKernel();
  *registration = kernel::testing::LogIn(*kernel, login, password);
  return kernel;
}

std::unique_ptr<remote::TKernelStub> ServerClientTest::LoggedIn(const std::string& login, const std::string& password) {
  kernel::testing::Registration registration;
  std::unique_ptr<remote::TKernelStub> kernel = LogIn(login, password, &registration);
  EXPECT_EQ(registration.result, 0) << login;
  return kernel;
}

int64_t ServerClientTest::StatusOf(int pid, const std::string& field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with(field)) continue;
    std::istringstream value(line.substr(field.size()));
    int64_t kilobytes = 0;
    value >> kilobytes;
    return kilobytes * 1024;
  }
  ADD_FAILURE() << field << " not in the status of process " << pid;
  return 0;
}

void ServerClientTest::ResetPeak() const {
  // 5: the peak resident size starts again (proc(5), clear_refs).
  std::ofstream("/proc/" + std::to_string(pid_) + "/clear_refs") << "5";
}

}  // namespace talvex::testing
