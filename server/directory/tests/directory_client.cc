#include "server/directory/tests/directory_client.h"

#include "platform/db/query.h"
#include "server/core/tables/any_array.h"

namespace talvex::directory::testing {

using kernel::testing::KernelServer;

Variant Table(const std::vector<uint8_t>& kinds,
              const std::vector<std::vector<core::AnyArrayArg>>& rows) {
  core::TAnyArray table = core::TAnyArray::CreateTyped(kinds, core::NullAware::kOn);
  for (const auto& row : rows) table.AddRow(row);
  return table.SaveToVariant(true);
}

std::vector<std::string> Rows(const Variant& list, bool compressed) {
  if (!list.IsByteArray()) return {};
  const core::TAnyArray table =
      core::TAnyArray::CreateFromVariant(list, compressed, core::NullAware::kOn);
  std::vector<std::string> rows;
  for (int32_t r = 0; r < table.Count(); ++r) {
    std::string row;
    for (int32_t c = 0; c < table.TypesCount(); ++c) {
      row += (c ? "|" : "") + VarToStr(table.GetValue(r, c));
    }
    rows.push_back(row);
  }
  return rows;
}

std::string Unique(const std::string& prefix) {
  static int next = 0;
  return prefix + std::to_string(++next);
}

void DirectoryTest::SetUp() {
  server_.WriteSettings();
  admin_ = Connect(kernel::testing::kAdminLogin, kernel::testing::kAdminPassword, kAdminContact);
}

void DirectoryTest::TearDown() { Disconnect(admin_); }

Client DirectoryTest::Connect(const std::string& login, const std::string& password,
                              int32_t contact_id) {
  Client client;
  client.kernel = KernelServer::Get().NewKernel();
  const kernel::testing::Registration r = kernel::testing::LogIn(*client.kernel, login, password);
  EXPECT_EQ(r.result, 0) << login;
  client.usernum = r.usernum;
  client.users = NewUserManager();
  client.vocabularies = NewVocsManager();
  int32_t result = 1;
  client.users->Call<&remote::IUserManager::RegisterUser>(client.usernum, contact_id, 0, result);
  EXPECT_EQ(result, 0) << login;
  result = 1;
  client.vocabularies->Call<&remote::IVocsManager::RegisterUser>(client.usernum, contact_id, 0,
                                                                 result);
  EXPECT_EQ(result, 0) << login;
  return client;
}

void DirectoryTest::Disconnect(Client& client) {
  if (client.kernel != nullptr) client.kernel->Call<&remote::IKernel::DisconnectUser>();
}

std::unique_ptr<remote::TUserManagerStub> DirectoryTest::NewUserManager() {
  std::unique_ptr<orb::Stub> stub =
      KernelServer::Get().NewObject("UserManager", remote::kUserManagerIid);
  return std::unique_ptr<remote::TUserManagerStub>(
      dynamic_cast<remote::TUserManagerStub*>(stub.release()));
}

std::unique_ptr<remote::TVocsManagerStub> DirectoryTest::NewVocsManager() {
  std::unique_ptr<orb::Stub> stub =
      KernelServer::Get().NewObject("VocsManager", remote::kVocsManagerIid);
  return std::unique_ptr<remote::TVocsManagerStub>(
      dynamic_cast<remote::TVocsManagerStub*>(stub.release()));
}

std::string DirectoryTest::Run(const std::string& sql) {
  db::Session& db = KernelServer::Get().Db();
  db::Query q(&db);
  q.SetSQL(sql);
  q.Execute();
  std::string value = q.Active() && !q.Eof() ? q.Field(0).AsString() : "";
  q.Close();
  db.Commit();
  return value;
}

std::string DirectoryTest::Pending(const Client& client, const std::string& sql) {
  std::string error;
  int32_t result = -5;
  server_.Control().Call<&kernel::testing::IKernelControl::Exec>(client.usernum, "Kernel", sql,
                                                                 error, result);
  return result == 0 ? "" : error + " (" + std::to_string(result) + ")";
}

std::size_t DirectoryTest::LoggedSince(std::size_t from, char mark, const std::string& text) const {
  std::size_t count = 0;
  for (const std::string& line : server_.Log(from)) {
    if (line.starts_with(std::string(1, mark) + "|" + text)) ++count;
  }
  return count;
}

bool DirectoryTest::ProtocolHas(const Client& client, const std::string& text) const {
  for (const std::string& line :
       kernel::testing::LogLines(kernel::testing::ProtocolFile(server_.Db(), client.usernum))) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

}  // namespace talvex::directory::testing
