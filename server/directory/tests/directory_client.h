#pragma once
// The directory objects' suites: clients of the kernel's test server (one per test program),
// each logged in through a kernel object of its own, with its user manager and vocabulary
// manager made through their factories and registered as a client registers them.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/variant/variant.h"
#include "server/core/tables/any_array_arg.h"
#include "server/kernel/tests/kernel_server.h"
#include "server/remote/stubs.h"

namespace talvex::directory::testing {

inline constexpr int32_t kAdminContact = 1002;
inline constexpr int32_t kOrganisation = 1001;
inline constexpr int32_t kAdministratorRole = 847;

struct Client {
  std::unique_ptr<remote::TKernelStub> kernel;
  std::unique_ptr<remote::TUserManagerStub> users;
  std::unique_ptr<remote::TVocsManagerStub> vocabularies;
  int32_t usernum = -1;
};

// A compressed packed table of `kinds` with the given rows.
Variant Table(const std::vector<uint8_t>& kinds,
              const std::vector<std::vector<core::AnyArrayArg>>& rows);
// A packed list's rows (compressed unless said), each as its cells' texts joined by "|" (an
// empty date as "", a nested table as ""); none for a value that is no list.
std::vector<std::string> Rows(const Variant& list, bool compressed = true);
// A name no other test of the program uses: `prefix` and a number.
std::string Unique(const std::string& prefix);

class DirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A client logged in as `login` (contact `contact_id`), its objects registered. Fails the
  // test when a step fails.
  static Client Connect(const std::string& login, const std::string& password, int32_t contact_id);
  static void Disconnect(Client& client);
  // New objects of the factories, not registered.
  static std::unique_ptr<remote::TUserManagerStub> NewUserManager();
  static std::unique_ptr<remote::TVocsManagerStub> NewVocsManager();

  // Runs `sql` in the test process's own session and commits; the text of the first field of
  // its first row ("" when it returns none; NULL reads as "").
  static std::string Run(const std::string& sql);
  // Runs `sql` on the client's "Kernel" session without committing: "" or the error.
  std::string Pending(const Client& client, const std::string& sql);

  // The server log's lines written since `from` that begin with mark + "|" + `text`.
  std::size_t LoggedSince(std::size_t from, char mark, const std::string& text) const;
  // Whether a line of the client's protocol file holds `text`.
  bool ProtocolHas(const Client& client, const std::string& text) const;

  kernel::testing::KernelServer& server_ = kernel::testing::KernelServer::Get();
  Client admin_;
};

}  // namespace talvex::directory::testing
