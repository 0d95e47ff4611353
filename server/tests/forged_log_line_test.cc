// talvex-server's log against a client's text with line breaks: a search condition that carries
// a line of the client's making stays inside its own line, escaped so that it reads back.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "server/tests/server_clients.h"

namespace talvex::testing {
namespace {

using remote::IDocFormz;

class ForgedLogLineTest : public ServerClientTest {
 protected:
  void SetUp() override {
    ServerClientTest::SetUp();
    if (HasFatalFailure()) return;
    StartServer();
  }
};

TEST_F(ForgedLogLineTest, ALineBreakInASearchConditionLeavesOneLogLine) {
  kernel::testing::Registration login;
  auto kernel = LogIn("admin", kernel::testing::kAdminPassword, &login);
  ASSERT_EQ(login.result, 0);
  std::unique_ptr<orb::Stub> stub = NewObject("DocFormz", remote::kDocFormzIid);
  std::unique_ptr<remote::TDocFormzStub> docformz(dynamic_cast<remote::TDocFormzStub*>(stub.release()));
  int32_t registered = 1;
  docformz->Call<&IDocFormz::RegisterUser>(login.usernum, 1002, 0, registered);
  ASSERT_EQ(registered, 0);

  const std::string forged = "? 14-Dec-2026 10:00:00 Подделка \\ в журнале";
  Variant list;
  int32_t res = 0;
  docformz->Call<&IDocFormz::DocIsearch>(5, 1, "5s='a'\r\n" + forged + "\n", list, res);

  const std::vector<std::string> log = Log();
  std::vector<std::string> carrying;
  std::copy_if(log.begin(), log.end(), std::back_inserter(carrying),
               [](const std::string& line) { return line.find("Подделка") != std::string::npos; });
  // The condition as received, and the predicate made of it: one line each.
  ASSERT_EQ(carrying.size(), 2u) << ::testing::PrintToString(carrying);
  EXPECT_EQ(carrying[0], " |5s='a'\\r\\n? 14-Dec-2026 10:00:00 Подделка \\\\ в журнале");
  EXPECT_TRUE(carrying[1].starts_with(" |((SELECT COUNT(*) FROM doc_properties dp")) << carrying[1];
  EXPECT_TRUE(carrying[1].ends_with(")>0)\\r\\n? 14-Dec-2026 10:00:00 Подделка \\\\ в журнале"))
      << carrying[1];
}

}  // namespace
}  // namespace talvex::testing
