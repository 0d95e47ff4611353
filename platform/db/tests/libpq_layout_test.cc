// The layer reads and resizes libpq's buffers through its private header (libpq_buffers.h): a
// libpq whose connection is laid out otherwise fails here, where the fields read must agree
// with what libpq itself answers and a resized buffer must leave the connection working.
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <memory>
#include <string>

#include "platform/db/libpq_buffers.h"
#include "platform/testing/test_database.h"

namespace talvex::db::internal {
namespace {

TEST(LibpqLayoutTest, TheBuffersReadAndResizedAreLibpqsOwn) {
  talvex::testing::TestDatabase database;
  const std::string conninfo = database.conninfo() + " user=" + talvex::testing::ServerRole();
  std::unique_ptr<PGconn, decltype(&PQfinish)> conn(PQconnectdb(conninfo.c_str()), &PQfinish);
  ASSERT_EQ(PQstatus(conn.get()), CONNECTION_OK) << PQerrorMessage(conn.get());
  EXPECT_TRUE(LayoutMatches(conn.get()));
  EXPECT_EQ(InputCapacity(conn.get()), kBufferStart);
  EXPECT_EQ(OutputCapacity(conn.get()), kBufferStart);

  PQclear(PQexec(conn.get(), "select repeat('x', 1000000)"));
  EXPECT_GE(InputCapacity(conn.get()), 1000000u);  // libpq grew the buffer we read
  InputMessages messages(conn.get());
  ASSERT_TRUE(messages.Resize(kBufferStart));
  EXPECT_EQ(InputCapacity(conn.get()), kBufferStart);
  ASSERT_TRUE(ReserveOutput(conn.get(), 1 << 20));
  EXPECT_GE(OutputCapacity(conn.get()), std::size_t{1} << 20);
  ShrinkOutput(conn.get());
  EXPECT_EQ(OutputCapacity(conn.get()), kBufferStart);

  PGresult* one = PQexec(conn.get(), "select 'still here'");
  ASSERT_EQ(PQresultStatus(one), PGRES_TUPLES_OK) << PQerrorMessage(conn.get());
  EXPECT_STREQ(PQgetvalue(one, 0, 0), "still here");
  PQclear(one);
  EXPECT_TRUE(LayoutMatches(conn.get()));
}

}  // namespace
}  // namespace talvex::db::internal
