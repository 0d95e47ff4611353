// The CONNECT BY walk in PostgreSQL's form: depth-first order with levels, the WHERE after the
// walk, walking up with id and parent swapped, and ORA-01436 on a loop.
#include "platform/db/tree_walk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/db/errors.h"
#include "platform/db/tests/db_test_support.h"

namespace talvex::db::testing {
namespace {

class TreeWalkTest : public DbTest {
 protected:
  void SetUp() override {
    session_ = Connect();
    // 1 > (2 > 4, 3); 5 alone; 6 and 7 each other's parent.
    Run(*session_, "create temporary table walk_nodes (id integer, parent integer, name text)");
    Run(*session_, "insert into walk_nodes values (1, 0, 'a'), (3, 1, 'c'), (2, 1, 'b'),"
                   " (4, 2, 'd'), (5, 0, 'e'), (6, 7, 'f'), (7, 6, 'g')");
  }

  // "name:level" of each row the walk's select gives, in its order.
  std::vector<std::string> Walk(const std::string& id, const std::string& parent,
                                const std::string& start, const std::string& where = "true") {
    Query q(session_.get());
    q.SetSQL(TreeWalk("walk_nodes", "v.id, v.parent, v.name", id, parent, start) +
             "select name, level from tree where " + where + " order by walk_order");
    q.Execute();
    std::vector<std::string> rows;
    for (; !q.Eof(); q.Next()) rows.push_back(q.Field(0).AsString() + ":" + q.Field(1).AsString());
    return rows;
  }

  std::unique_ptr<Session> session_;
};

TEST_F(TreeWalkTest, WalksDownDepthFirstWithLevelsAndFiltersAfterTheWalk) {
  using Rows = std::vector<std::string>;
  EXPECT_EQ(Walk("id", "parent", "v.parent = 0"), (Rows{"a:1", "b:2", "d:3", "c:2", "e:1"}));
  // Rows the WHERE leaves out are still walked through: d is listed below the hidden b.
  EXPECT_EQ(Walk("id", "parent", "v.id = 1", "name <> 'b'"), (Rows{"a:1", "d:3", "c:2"}));
  EXPECT_EQ(Walk("id", "parent", "v.id = 99"), Rows{});
}

TEST_F(TreeWalkTest, WalksUpWithIdAndParentSwapped) {
  EXPECT_EQ(Walk("parent", "id", "v.id = 4"), (std::vector<std::string>{"d:1", "b:2", "a:3"}));
}

TEST_F(TreeWalkTest, ALoopFailsTheStatementAsOraclesWalkDoes) {
  for (const char* start : {"v.id = 6", "v.parent = 7"}) {
    try {
      Walk("id", "parent", start);
      ADD_FAILURE() << start << ": no failure";
    } catch (const OracleError& e) {
      EXPECT_EQ(e.ErrorCode(), 1436) << start;
      EXPECT_NE(std::string(e.what()).find("ORA-01436: CONNECT BY loop in user data"),
                std::string::npos);
    }
  }
}

}  // namespace
}  // namespace talvex::db::testing
