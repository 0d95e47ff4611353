/*
 * Tests the kernel factory against a server child process that is started once for the whole
 * suite. SetUpTestSuite registers the remote interfaces, starts the child, whose setup installs a
 * users registry and the kernel factory, and then opens a client broker. TearDownTestSuite deletes
 * the client before the server. The tests reach the factory through a corbaloc URL built from the
 * host and port of its IOR, as clients using the fixed key do. They check that each CreateInstance
 * yields a distinct kernel object, and that a kernel that never registered still answers its
 * operations.
 */
#include "server/kernel/kernel_factory.h"

#include <gtest/gtest.h>
#include <omniORB4/CORBA.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/orb/broker.h"
#include "platform/orb/registry.h"
#include "platform/orb/testing/server_process.h"
#include "server/remote/registration.h"
#include "server/core/users/users_registry.h"
#include "server/remote/stubs.h"

namespace talvex::kernel {
namespace {

class KernelFactoryTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    remote::RegisterInterfaces();
    // This setup lambda runs inside the child process, so the registry it installs exists only on
    // the server side.
    server_ = new orb::testing::ServerProcess([](orb::Broker&) {
      // A kernel object needs the users registry; this one keeps no protocol files.
      core::SetUsrMgr(new core::TUsers(std::filesystem::temp_directory_path(), nullptr));
      RegisterKernelFactory();
    });
    client_ = new orb::Broker(args_.argc, args_.argv);
  }
  static void TearDownTestSuite() {
    // The client broker goes first, because its references point into the server that is deleted
    // next.
    delete client_;
    delete server_;
  }

  // The factory as clients reach it: by its fixed key at the server's address.
  static CORBA::Object_ptr FactoryByKey() {
    CORBA::Object_var by_ior =
        client_->orb()->string_to_object(server_->Ior("KernelFactory").c_str());
    // The IOR is used only for its host and port. The object is then resolved again by the bare
    // key "KernelFactory", so the test fails if the server does not answer that key.
    orb::testing::Endpoint endpoint = orb::testing::EndpointOf(by_ior);
    std::string url = "corbaloc::" + endpoint.host + ":" + std::to_string(endpoint.port) + "/" +
                      "KernelFactory";
    return client_->orb()->string_to_object(url.c_str());
  }

  static inline orb::testing::LoopbackArgs args_;
  static inline orb::testing::ServerProcess* server_ = nullptr;
  static inline orb::Broker* client_ = nullptr;
};

TEST_F(KernelFactoryTest, MakesANewKernelObjectForEachCreateInstance) {
  CORBA::Object_var factory = FactoryByKey();
  EXPECT_TRUE(factory->_is_a("IDL:TalvexServer/KernelFactory:1.0"));
  CORBA::Object_var first = orb::CreateInstance(factory, "Kernel");
  CORBA::Object_var second = orb::CreateInstance(factory, "Kernel");
  // Two instances from the same factory must be different objects, not one shared kernel.
  EXPECT_FALSE(first->_is_equivalent(second));
  EXPECT_TRUE(first->_is_a("IDL:TalvexServer/IKernel:1.0"));
}

// Every operation of the interface is built now: a kernel that never registered answers them
// (-202 where they are refused).
TEST_F(KernelFactoryTest, EveryOperationAnswersAKernelThatNeverRegistered) {
  CORBA::Object_var factory = FactoryByKey();
  std::unique_ptr<orb::Stub> stub =
      orb::CreateRemoteObject(factory, "Kernel", remote::kKernelIid);
  auto& kernel = dynamic_cast<remote::TKernelStub&>(*stub);
  int32_t result = 0;
  Variant report;
  // The value returned by Call reports only the transport, where 0 is success. The operation's own
  // answer lands in `result`, here -202 for a refused report.
  EXPECT_EQ(kernel.Call<&remote::IKernel::GetReportFromTable>(0, 0, report, result), 0);
  EXPECT_EQ(result, -202);
  EXPECT_EQ(kernel.Call<&remote::IKernel::UserNotification>(result), 0);
  // UserNotification answers -1 in the same out parameter for a kernel that never registered.
  EXPECT_EQ(result, -1);
  Variant names;
  EXPECT_EQ(kernel.Call<&remote::IKernel::AS_GetProviderNames>(names), 0);
  // The provider names come back as a null variant rather than an empty list.
  EXPECT_TRUE(names.IsNull());
}

}  // namespace
}  // namespace talvex::kernel
