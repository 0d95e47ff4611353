// talvex-server against what one user's client SQL could leave in the database for everyone,
// over IIOP: sequences it would set (setval is refused, and other users' inserts go on);
// notifications (pg_notify and LISTEN refused, and the notifications the database sends all
// the same, here through a trigger and a routine of the test's own, leave the server's memory
// where it was and the session usable); and what its session keeps for the calls after it (a
// raised work_mem gone after the call, the unnamed statement's plan freed, and a session whose
// temporary tables used a raised temp_buffers losing its backend, its next call saying why and
// the one after served by a new backend).
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "server/tests/client_sql_fixture.h"

namespace talvex::testing {
namespace {

using remote::IKernel;

constexpr int64_t kMiB = int64_t{1} << 20;
constexpr int64_t kBudget = 64 * kMiB;  // ResultMemoryBytes
// What the server's peak may grow by while 79 MB of notifications come its way.
constexpr int64_t kPeakGrowth = 32 * kMiB;

class ClientSqlLeftoversTest : public ClientSqlTest {
 protected:
  void SetUp() override {
    ClientSqlTest::SetUp();
    if (HasFatalFailure()) return;
    WriteClientSettings(DwordSetting("ResultMemoryBytes", kBudget));
    AddContact(3931, "leaver");
    StartServer();
  }
};

TEST_F(ClientSqlLeftoversTest, SequencesAreNotSetAndOtherUsersInsertsGoOn) {
  auto leaver = LoggedIn("leaver");
  for (const char* sequence :
       {"documents_tree_document_id_seq", "doc_folders_forest_docfolder_id_seq", "clients_tree_ct_item_id_seq"}) {
    const SqlAnswer a = Execute(*leaver, std::string("select setval('") + sequence + "', 2147483647)");
    EXPECT_EQ(a.status, -201) << sequence;
    EXPECT_TRUE(Has(a.message, "ORA-01031")) << a.message;
    EXPECT_LT(std::stoll(Run(std::string("select last_value from ") + sequence)), 1'000'000'000) << sequence;
  }
  auto admin = LoggedIn("admin", kernel::testing::kAdminPassword);
  int32_t folder = 0, res = -5;
  admin->Call<&IKernel::InsertFolder>(0, "После setval", folder, res);
  EXPECT_EQ(res, 0);
  EXPECT_GT(folder, 0);
}

TEST_F(ClientSqlLeftoversTest, NotificationsAreRefusedAndWhatComesAnywayIsNotKept) {
  auto leaver = LoggedIn("leaver");
  for (const char* sql : {"select pg_notify('p10n', 'x')", "listen p10n", "notify p10n, 'x'"}) {
    const SqlAnswer a = Execute(*leaver, sql);
    EXPECT_EQ(a.status, -201) << sql;
    EXPECT_TRUE(Has(a.message, "ORA-01031")) << sql << ": " << a.message;
  }

  // The test's own trigger sends a thousand notifications of 7,900 bytes for each row, the
  // test's own routine listens and inserts ten rows: 79 MB.
  Run("create table p10n_rows (n integer)");
  Run("create function p10n_notify() returns trigger language plpgsql as $$ begin"
      " for i in 1..1000 loop execute format('notify p10n, %L', repeat('x', 7890) || new.n || '/' || i); end loop;"
      " return new; end $$");
  Run("create trigger p10n_rows_notify after insert on p10n_rows for each row execute function p10n_notify()");
  Run("create function p10n_listen_and_insert() returns integer language plpgsql as $$ begin"
      " execute 'listen p10n'; insert into p10n_rows select g from generate_series(1, 10) g; return 10; end $$");

  // Listening through a block's dynamic SQL, which no translation sees: the commit ends it
  // before the transaction's notifications go out.
  ResetPeak();
  int64_t before = ResidentBytes();
  EXPECT_EQ(Execute(*leaver, "begin execute 'listen p10n'; end;").status, 0);
  EXPECT_EQ(Execute(*leaver, "insert into p10n_rows select g from generate_series(1, 10) g").status, 0);
  leaver->Call<&IKernel::Commit>();
  EXPECT_LT(PeakResidentBytes() - before, kPeakGrowth);

  // A statement with no transaction open commits on its own: the routine's LISTEN takes
  // effect there, and the transaction's 79 MB of notifications come back in its round trip.
  ResetPeak();
  before = ResidentBytes();
  const SqlAnswer flood = Provide(*leaver, "SELECT", "select p10n_listen_and_insert() as n");
  EXPECT_GE(flood.status, 0) << flood.message;
  EXPECT_LT(PeakResidentBytes() - before, kPeakGrowth);
  EXPECT_EQ(Run("select count(*) from p10n_rows"), "20");

  // The session is usable and, its call over, listens nowhere; another user is answered.
  EXPECT_EQ(SqlTable(*leaver, "select count(*)::text as name from pg_listening_channels()").first, "0");
  auto admin = LoggedIn("admin", kernel::testing::kAdminPassword);
  EXPECT_EQ(SqlTable(*admin, "select 'x' as name from dual").first, "x");
}

TEST_F(ClientSqlLeftoversTest, TheSessionKeepsNothingOfTheCallsSettingsNorItsPlan) {
  auto leaver = LoggedIn("leaver");
  EXPECT_EQ(Execute(*leaver, "set work_mem = '64MB'").status, 0);
  EXPECT_EQ(SqlTable(*leaver, "select current_setting('work_mem') as name from dual").first, "4MB");

  // A constant the planner folds (48 MB) stays in the unnamed statement's plan until the call
  // ends (a bounded wait: only against a hang).
  const int backend = std::stoi(Backend(*leaver));
  leaver->Call<&IKernel::Commit>();
  const int64_t idle = StatusOf(backend, "RssAnon:");
  EXPECT_GE(Provide(*leaver, "SELECT", "select length(repeat('x', 48000000) || now()::text) as n").status, 0);
  for (int i = 0; i < 100 && StatusOf(backend, "RssAnon:") > idle + 16 * kMiB; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_LT(StatusOf(backend, "RssAnon:"), idle + 16 * kMiB);

  // temp_buffers raised and used by a temporary table cannot be set back: the backend goes,
  // the next call says why, and the client's keep-alive revives the session on a new backend.
  EXPECT_EQ(Provide(*leaver, "EXECUTE",
                    "begin execute 'set temp_buffers = ''8MB'''; execute 'create temp table kept_rows (n integer)';"
                    " execute 'insert into kept_rows values (1)'; end;")
                .status,
            0);
  const SqlAnswer why = Execute(*leaver, "select 1 from dual");
  EXPECT_EQ(why.status, -201);
  EXPECT_TRUE(Has(why.message, "ORA-00028: your session has been killed: its SQL raised temp_buffers")) << why.message;
  int32_t state = 0;
  leaver->Call<&IKernel::UserNotification>(state);
  const int next = std::stoi(Backend(*leaver));
  EXPECT_NE(next, 0);
  EXPECT_NE(next, backend);
  EXPECT_EQ(SqlTable(*leaver, "select current_setting('temp_buffers') as name from dual").first, "1MB");
}

}  // namespace
}  // namespace talvex::testing
