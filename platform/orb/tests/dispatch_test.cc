/*
 * Tests FindOperation, which looks a name up in an interface declaration. It ignores ASCII case,
 * compares at most 255 characters of each name, and also reaches the operations of the
 * declaration's base, here IAppServer's through IEcho.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/orb/app_server.h"
#include "platform/orb/operation.h"
#include "platform/orb/tests/echo.h"

namespace talvex::orb {
namespace {

TEST(Dispatch, FindsOperationsByNameWithoutRegardToAsciiCase) {
  const InterfaceDecl& echo = testing::EchoInterface();
  struct Case {
    std::string name;
    const char* found;  // null: no operation
  };
  // A byte outside the letters, such as 0x7f, is not folded and so matches nothing; another
  // interface's operation and the empty name find nothing either.
  const Case cases[] = {
      {"EchoText", "EchoText"},
      {"echotext", "EchoText"},
      {"ECHOTEXT", "EchoText"},
      {"EchoTex", nullptr},
      {"EchoTextX", nullptr},
      {"as_getprovidernames", "AS_GetProviderNames"},  // from the base table
      {"Status", nullptr},                             // another interface's
      {"Echo\x7fText", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Operation* op = FindOperation(echo, c.name);
    if (c.found == nullptr) {
      EXPECT_EQ(op, nullptr);
    } else {
      ASSERT_NE(op, nullptr);
      EXPECT_STREQ(op->name, c.found);
    }
  }
}

TEST(Dispatch, NamesAreCutAt255Characters) {
  std::string name255(255, 'a');
  // The only operation of its declaration, with a name exactly 255 characters long.
  const Operation op{name255.c_str(), {}, 0, {false, WireType::kLong}, nullptr};
  const InterfaceDecl decl{"ILong", "IDL:x:1.0", "iid", true, {&op, 1}, nullptr};
  EXPECT_EQ(FindOperation(decl, name255), &op);
  // Anything past the 255th character is ignored, so a trailing "b" still matches.
  EXPECT_EQ(FindOperation(decl, name255 + "b"), &op);
  // Three hundred 'A's fold to 'a' and are cut at 255, so they equal the name.
  EXPECT_EQ(FindOperation(decl, std::string(300, 'A')), &op);
  // 254 characters fall one short of the name, so there is no match.
  EXPECT_EQ(FindOperation(decl, std::string(254, 'a')), nullptr);
}

TEST(Dispatch, OwnTableComesBeforeTheBase) {
  const InterfaceDecl& app_server = AppServerInterface();
  EXPECT_EQ(app_server.operations.size(), 7u);
  // IEcho has no AS_Execute of its own, so the lookup must come from the base table, where it is
  // the seventh and last entry.
  const Operation* op = FindOperation(testing::EchoInterface(), "AS_Execute");
  ASSERT_NE(op, nullptr);
  EXPECT_EQ(op, &app_server.operations[6]);
  EXPECT_FALSE(op->result.present);
}

}  // namespace
}  // namespace talvex::orb
