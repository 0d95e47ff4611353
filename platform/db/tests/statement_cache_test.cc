#include "platform/db/statement_cache.h"

#include <gtest/gtest.h>

#include <string>

namespace talvex::db::internal {
namespace {

// A text of `bytes` bytes, different for each `n`.
std::string Text(int n, size_t bytes) {
  std::string text = "/* " + std::to_string(n) + " */ select 1";
  text.resize(bytes, ' ');
  return text;
}

// Runs `key` as the session does: its plan, and the server's acceptance of a prepare.
StatementCache::Plan RunText(StatementCache& cache, const std::string& key) {
  StatementCache::Plan plan = cache.Use(key);
  if (plan.prepare) cache.Prepared(key, plan.name);
  return plan;
}

TEST(StatementCache, OneOffTextsStayWithinTheirBoundAndPreparedOnesStay) {
  StatementCache cache;
  const std::string repeated = Text(-1, 100);
  EXPECT_TRUE(RunText(cache, repeated).name.empty());  // once: run as text
  const StatementCache::Plan prepared = RunText(cache, repeated);
  ASSERT_TRUE(prepared.prepare);

  // A stream of one-off texts of 10 KB (a search's pages): never more than the bound kept.
  for (int n = 0; n < 1000; ++n) {
    EXPECT_TRUE(RunText(cache, Text(n, 10000)).name.empty());
    EXPECT_LE(cache.SeenOnceBytes(), StatementCache::kMaxSeenOnceBytes);
  }
  const StatementCache::Plan again = RunText(cache, repeated);
  EXPECT_EQ(again.name, prepared.name);
  EXPECT_FALSE(again.prepare);
}

TEST(StatementCache, ATextForgottenWhileItsPrepareRanIsKnownAgain) {
  StatementCache cache;
  const std::string key = Text(-1, 100);
  RunText(cache, key);
  const StatementCache::Plan plan = cache.Use(key);
  ASSERT_TRUE(plan.prepare);
  // In the same round trip, texts after it fill the bound and the seen-once texts go.
  for (int n = 0; cache.SeenOnceBytes() + 10000 <= StatementCache::kMaxSeenOnceBytes; ++n) cache.Use(Text(n, 10000));
  cache.Use(Text(-2, 10000));
  cache.Prepared(key, plan.name);

  const StatementCache::Plan next = cache.Use(key);
  EXPECT_EQ(next.name, plan.name);
  EXPECT_FALSE(next.prepare);
}

}  // namespace
}  // namespace talvex::db::internal
