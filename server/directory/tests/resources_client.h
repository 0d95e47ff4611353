#pragma once
// The resources object as a client uses it: a fresh client of the administrator logged in
// through its kernel (kernel::testing::LoggedInTest) with a resources object of its own,
// registered with the kernel's user number, over IIOP against the kernel's test server.
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "platform/variant/variant.h"
#include "server/kernel/tests/kernel_server.h"
#include "server/remote/stubs.h"

namespace talvex::directory::testing {

class ResourcesTest : public kernel::testing::LoggedInTest {
 protected:
  void SetUp() override;

  // A resources object of the server, not registered.
  std::unique_ptr<remote::TResourcesStub> NewResources();
  // Runs the statements in the test process's own session and commits.
  static void Prepare(std::initializer_list<const char*> statements);
  // The client's commit and rollback, through its kernel.
  void Commit();
  void Rollback();

  // A packed list's rows, cells joined by "|".
  static std::vector<std::string> Rows(const Variant& list);
  // A row array's rows, cells joined by "|", an unassigned cell shown as "~".
  static std::vector<std::string> ArrayRows(const Variant& list);
  // The CORBA exception that fails the call of `operation` with `value` as its parameter
  // `param` (the others neutral), "" when the call was answered.
  std::string CallFailure(const char* operation, std::size_t param, const Variant& value);
  // The rows of `rows` whose first cell is one of `ids`, in their order.
  static std::vector<std::string> Only(const std::vector<std::string>& rows,
                                       std::initializer_list<int> ids);

  std::unique_ptr<remote::TResourcesStub> resources_;
};

}  // namespace talvex::directory::testing
