// The store of logins known at an address on a database of its own, written and read on a
// guard session as the server does: a pair comes back with its age and is renewed by the next
// success; the table keeps its bound, each contact's most recent addresses and nothing past
// the time kept; the server's role, which clients' SQL runs as, reaches none of it.
#include "server/core/known_login_store/known_login_store.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/query.h"
#include "platform/db/session.h"
#include "platform/testing/test_database.h"
#include "server/core/sessions/guard_step.h"

namespace talvex::core {
namespace {

using std::chrono::seconds;
using talvex::testing::TestDatabase;

constexpr seconds kKeep(1000);
constexpr int32_t kFirstContact = 2001, kContacts = 30;

class KnownLoginStoreTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    database_ = std::make_unique<TestDatabase>();
    database_->RunAsSuperuser("insert into clients_tree (ct_item_id, parent, item_kind, display) select g, 1001, 3,"
                              " 'known' || g from generate_series(" + std::to_string(kFirstContact) + ", " +
                              std::to_string(kFirstContact + kContacts - 1) + ") g");
    guard_ = std::make_unique<db::Session>();
    guard_->LogOn(talvex::testing::GuardRole(), "", database_->conninfo());
  }
  static void TearDownTestSuite() {
    guard_.reset();
    database_.reset();
  }
  void SetUp() override { database_->RunAsSuperuser("delete from known_logins"); }

  static void Write(int32_t contact, const std::string& address, std::size_t capacity = 100) {
    CommitStep(*guard_, [&](db::Session& guard) { WriteKnownLogin(guard, contact, address, kKeep, capacity); });
  }
  static std::vector<StoredKnownLogin> Read(std::size_t capacity = 100) {
    return CommitStep(*guard_, [&](db::Session& guard) { return ReadKnownLogins(guard, kKeep, capacity); });
  }
  // The stored pairs as "contact@address", the oldest first.
  static std::vector<std::string> Pairs(std::size_t capacity = 100) {
    std::vector<std::string> pairs;
    for (const StoredKnownLogin& p : Read(capacity)) pairs.push_back(std::to_string(p.contact) + "@" + p.address);
    return pairs;
  }
  static std::string Rows() { return database_->RunAsSuperuser("select count(*) from known_logins"); }
  // The pair's last success moved back by `ago`, as if it had been that long ago.
  static void Age(int32_t contact, seconds ago) {
    database_->RunAsSuperuser("update known_logins set last_success = now() - interval '" +
                              std::to_string(ago.count()) + " seconds' where ct_item_id = " +
                              std::to_string(contact));
  }

  static inline std::unique_ptr<TestDatabase> database_;
  static inline std::unique_ptr<db::Session> guard_;
};

TEST_F(KnownLoginStoreTest, APairComesBackWithItsAgeAndTheNextSuccessRenewsIt) {
  Write(kFirstContact, "10.0.0.1");
  Age(kFirstContact, seconds(100));
  std::vector<StoredKnownLogin> read = Read();
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].contact, kFirstContact);
  EXPECT_EQ(read[0].address, "10.0.0.1");
  EXPECT_GE(read[0].ago, seconds(100));
  EXPECT_LT(read[0].ago, kKeep);

  Write(kFirstContact, "10.0.0.1");
  read = Read();
  ASSERT_EQ(read.size(), 1u);
  EXPECT_LT(read[0].ago, seconds(100));
  EXPECT_EQ(Rows(), "1");

  // Past the time kept it is read no more, and goes as soon as a new pair comes.
  Age(kFirstContact, kKeep);
  EXPECT_EQ(Pairs(), std::vector<std::string>{});
  Write(kFirstContact + 1, "10.0.0.1");
  EXPECT_EQ(Pairs(), std::vector<std::string>{std::to_string(kFirstContact + 1) + "@10.0.0.1"});
  EXPECT_EQ(Rows(), "1");
}

TEST_F(KnownLoginStoreTest, TheTableKeepsItsBoundAndEachContactsMostRecentAddresses) {
  // A contact logging in from everywhere keeps its most recent addresses.
  for (int i = 0; i < 20; ++i) Write(kFirstContact, "10.0.1." + std::to_string(i));
  std::vector<std::string> expected;
  for (int i = 20 - static_cast<int>(KnownLogins::kAddressesPerLogin); i < 20; ++i) {
    expected.push_back(std::to_string(kFirstContact) + "@10.0.1." + std::to_string(i));
  }
  EXPECT_EQ(Pairs(), expected);

  // Past the capacity the oldest pairs go, whoever they are.
  constexpr std::size_t kCapacity = 8;
  for (int32_t c = kFirstContact + 1; c < kFirstContact + kContacts; ++c) Write(c, "10.0.0.1", kCapacity);
  EXPECT_EQ(Rows(), std::to_string(kCapacity));
  expected.clear();
  for (int32_t c = kFirstContact + kContacts - static_cast<int32_t>(kCapacity); c < kFirstContact + kContacts; ++c) {
    expected.push_back(std::to_string(c) + "@10.0.0.1");
  }
  EXPECT_EQ(Pairs(), expected);
  // A read takes the most recent ones within its own bound.
  EXPECT_EQ(Pairs(2), std::vector<std::string>(expected.end() - 2, expected.end()));
}

TEST_F(KnownLoginStoreTest, TheServersRoleReachesNoneOfIt) {
  Write(kFirstContact, "10.0.0.1");
  db::Session server;
  server.LogOn(talvex::testing::ServerRole(), "", database_->conninfo());
  for (const char* sql : {"select count(*) from known_logins",
                          "insert into known_logins values (2002, '10.0.0.9', now())",
                          "update known_logins set last_success = now()", "delete from known_logins"}) {
    SCOPED_TRACE(sql);
    db::Query q(&server);
    q.SetSQL(sql);
    EXPECT_THROW(q.Execute(), std::exception);
    server.Rollback();
  }
  EXPECT_EQ(Rows(), "1");
}

}  // namespace
}  // namespace talvex::core
