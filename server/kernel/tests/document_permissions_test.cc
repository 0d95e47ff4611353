// The registered user's permissions on document kinds, over IIOP against the test server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/kernel/tests/document_fixture.h"

namespace talvex::kernel {
namespace {

using remote::IKernel;
using testing::TableRows;
using Rows = std::vector<std::string>;
namespace fx = testing::fixture;

// Uses DocumentsTest unchanged; its kernel_ is the registered client.
class DocumentPermissionsTest : public testing::DocumentsTest {};

TEST_F(DocumentPermissionsTest, CanCreateIsTheLowByteOfThePermissionValue) {
  struct Case {
    int32_t dockind_id, cancreate;
  };
  // kWide stores 258 = 256 + 2, so its low byte gives cancreate 2; the higher byte is dropped.
  for (const Case& c : {Case{fx::kContract, 7}, Case{fx::kWide, 2},  // 258
                        Case{fx::kClosed, 0}}) {
    int32_t cancreate = -5, res = -5;
    kernel_->Call<&IKernel::DocFPermCanCreate>(c.dockind_id, cancreate, res);
    EXPECT_EQ(res, 0) << c.dockind_id;
    EXPECT_EQ(cancreate, c.cancreate) << c.dockind_id;
  }
}

TEST_F(DocumentPermissionsTest, PermissionsAreTheUsersOwnRoleSplitIntoKindAndProperties) {
  // Role 848's row is never shown, whichever role the client names.
  for (int32_t userrole_id : {847, 848, 0}) {
    Variant doc_perms, prop_perms;
    int32_t result = -5;
    kernel_->Call<&IKernel::DocFPermGetPermissions>(fx::kContract, userrole_id, doc_perms,
                                                    prop_perms, -1, result);
    EXPECT_EQ(result, 0) << userrole_id;
    // Status | permission; status | property | permission (no status reads as 0).
    EXPECT_EQ(TableRows(doc_perms), (Rows{"3853|1", "0|7"})) << userrole_id;
    EXPECT_EQ(TableRows(prop_perms), (Rows{"3853|31101|8", "0|31101|3", "0|31102|1"}))
        << userrole_id;
  }
}

TEST_F(DocumentPermissionsTest, UnregisteredClientIsRefused) {
  // A kernel from NewKernel has no registered user; each call answers -202 instead of data.
  std::unique_ptr<remote::TKernelStub> stranger = server_.NewKernel();
  int32_t cancreate = -5, res = -5;
  stranger->Call<&IKernel::DocFPermCanCreate>(fx::kContract, cancreate, res);
  EXPECT_EQ(res, -202);
  Variant doc_perms, prop_perms;
  stranger->Call<&IKernel::DocFPermGetPermissions>(fx::kContract, 847, doc_perms, prop_perms, -1,
                                                   res);
  EXPECT_EQ(res, -202);
}

}  // namespace
}  // namespace talvex::kernel
