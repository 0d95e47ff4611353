#include "platform/testing/test_database.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <memory>
#include <string>

namespace talvex::testing {
namespace {

using Connection = std::unique_ptr<PGconn, decltype(&PQfinish)>;

// A plain libpq connection as the server's role, with the cluster's own settings.
Connection Connect(const std::string& conninfo) {
  Connection conn(PQconnectdb((conninfo + " user=" + ServerRole()).c_str()), &PQfinish);
  EXPECT_EQ(PQstatus(conn.get()), CONNECTION_OK) << PQerrorMessage(conn.get());
  return conn;
}

std::string Value(PGconn* conn, const char* sql) {
  std::unique_ptr<PGresult, decltype(&PQclear)> res(PQexec(conn, sql), &PQclear);
  EXPECT_EQ(PQresultStatus(res.get()), PGRES_TUPLES_OK) << PQresultErrorMessage(res.get());
  return PQntuples(res.get()) > 0 ? PQgetvalue(res.get(), 0, 0) : "";
}

TEST(TestDatabase, SeesOracleBuiltinsThroughTheSearchPath) {
  TestDatabase db;
  Connection conn = Connect(db.conninfo());
  EXPECT_EQ(Value(conn.get(), "select nvl(null::text, 'x') from dual"), "x");
  EXPECT_FALSE(Value(conn.get(), "select sysdate()").empty());
  // orafce's date keeps the time of day, which needs oracle before pg_catalog.
  EXPECT_EQ(Value(conn.get(), "select '2020-01-01 10:11:12'::date::text"), "2020-01-01 10:11:12");
}

TEST(TestDatabase, ChangesStayInTheirOwnDatabase) {
  TestDatabase first;
  TestDatabase second;
  ASSERT_NE(first.name(), second.name());
  first.LetRoleCreateInPublic();
  Connection a = Connect(first.conninfo());
  Connection b = Connect(second.conninfo());
  PQclear(PQexec(a.get(), "create table only_here(x int)"));
  EXPECT_EQ(Value(a.get(), "select count(*) from pg_tables where tablename = 'only_here'"), "1");
  EXPECT_EQ(Value(b.get(), "select count(*) from pg_tables where tablename = 'only_here'"), "0");
}

// Every role logs on with its password over TCP; on the socket the superuser keeps trust and
// the server's role logs on as the operating system's user that runs it (peer), so that no
// password its clients could change is needed there. The schema's owner never logs on.
TEST(TestDatabase, TheClusterAsksForAPasswordButOnTheSocketOfTheSuperuserAndTheServer) {
  const std::string cluster = TestDatabase::ConninfoOf("postgres");
  std::string port;
  PQconninfoOption* options = PQconninfoParse(cluster.c_str(), nullptr);
  for (PQconninfoOption* o = options; o != nullptr && o->keyword != nullptr; ++o) {
    if (std::string(o->keyword) == "port" && o->val != nullptr) port = o->val;
  }
  PQconninfoFree(options);
  ASSERT_FALSE(port.empty());
  struct Case {
    std::string conninfo;
    bool connects;
  };
  const std::string role = ServerRole();
  const Case cases[] = {
      {"host=127.0.0.1 port=" + port + " dbname=postgres user=postgres passfile=/dev/null", false},
      {"host=127.0.0.1 port=" + port + " dbname=postgres user=" + role + " passfile=/dev/null", false},
      {cluster + " user=" + role + " passfile=/dev/null", true},  // peer
      {cluster + " user=" + SchemaOwner(), false},
      {"host=127.0.0.1 port=" + port + " dbname=postgres user=" + SchemaOwner(), false},
      {"host=127.0.0.1 port=" + port + " dbname=postgres user=" + role, true},  // its password file
      {cluster + " user=postgres", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.conninfo);
    Connection conn(PQconnectdb(c.conninfo.c_str()), &PQfinish);
    EXPECT_EQ(PQstatus(conn.get()) == CONNECTION_OK, c.connects) << PQerrorMessage(conn.get());
  }
}

}  // namespace
}  // namespace talvex::testing
