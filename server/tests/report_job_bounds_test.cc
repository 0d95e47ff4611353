// talvex-server's report jobs against one user's long job: the jobs' statements run under
// ReportJobSeconds, so a report query that sleeps past it ends its job, which fails with its
// table's SQL_STATE naming the bound; meanwhile another user's job runs beside it, while the
// same user's next job waits for the first. A report query that catches every cancel loses its
// session, and its job ends as at the bound.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "server/immediate_reports/tests/report_routines.h"
#include "server/report_jobs/tests/catching_every_cancel.h"
#include "server/tests/access_report_fixture.h"
#include "server/tests/server_clients.h"

namespace talvex::testing {
namespace {

using immediate_reports::testing::Criteria;
using remote::IKernel;

constexpr int32_t kSleepingReport = 47200, kQuickReport = 47300, kCatchingReport = 47400;
constexpr int32_t kSleepingTemplate = 47290, kQuickTemplate = 47390, kCatchingTemplate = 47490;

// What a job past its bound fails with, and its first table's SQL_STATE names.
const std::string kPastTheBound =
    "ORA-01013: user requested cancel of current operation: the statement ran longer than the 6 s a report job's"
    " statement may run";

class ReportJobBoundsTest : public ServerClientTest {
 protected:
  void SetUp() override {
    ServerClientTest::SetUp();
    if (HasFatalFailure()) return;
    WriteClientSettings("\"ReportJobSeconds\"=dword:00000006\n");
    const auto run = [this](const std::string& sql) { return Run(sql); };
    InstallAccessReportKinds(run);
    // A client's report query that sleeps for 45 seconds, and a quick one.
    InstallAccessReport(run, kSleepingReport, kSleepingTemplate, PackedReportTemplate(),
                        {{"Report", "select pg_sleep(45)::text as name"}, {"Итоги", "select 1 as \"Код\""}});
    InstallAccessReport(run, kQuickReport, kQuickTemplate, PackedReportTemplate(),
                        {{"Report", "select 'быстро' as name"}});
    // And one whose query catches every cancel.
    Run(std::string("create function sleep_through_cancels() returns text language plpgsql as $$ begin ") +
        report_jobs::testing::kSleepThroughCancels + " end $$");
    InstallAccessReport(run, kCatchingReport, kCatchingTemplate, PackedReportTemplate(),
                        {{"Report", "select sleep_through_cancels() as name"}, {"Итоги", "select 1 as \"Код\""}});
    AddContact(3901, "second");
    StartServer();
  }

  std::string Start(remote::TKernelStub& kernel, int32_t report) {
    std::string emsg;
    int32_t rc = 1;
    kernel.Call<&IKernel::StartRepBySqlAccess>(report, Criteria({{7, "A", "", "", "", "", ""}}), emsg, rc);
    EXPECT_EQ(rc, 0) << emsg;
    return Run("select max(job) from report_jobs");
  }
  std::string State(const std::string& job) { return Run("select state from report_jobs where job = " + job); }
  // Waits until `job` is in `state` (at most a minute, ten times what it needs); its state.
  std::string WaitFor(const std::string& job, const std::string& state) {
    std::string now = State(job);
    for (int i = 0; i < 1200 && now != state; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      now = State(job);
    }
    return now;
  }
};

TEST_F(ReportJobBoundsTest, ALongJobEndsAtTheTimeoutWhileAnotherUsersJobRuns) {
  kernel::testing::Registration admin_login, second_login;
  auto admin = LogIn("admin", kernel::testing::kAdminPassword, &admin_login);
  auto second = LogIn("second", "secret", &second_login);
  ASSERT_EQ(admin_login.result, 0);
  ASSERT_EQ(second_login.result, 0);

  const std::string sleeping = Start(*admin, kSleepingReport);
  const std::string admins_next = Start(*admin, kQuickReport);
  ASSERT_EQ(WaitFor(sleeping, "running"), "running");
  // Another user's job runs and ends beside it; the same user's next one waits.
  const std::string others = Start(*second, kQuickReport);
  EXPECT_EQ(WaitFor(others, "done"), "done");
  EXPECT_EQ(State(sleeping), "running");
  EXPECT_EQ(State(admins_next), "queued");

  // The server cancels the sleeping query at the bound: its table names it, the table after
  // it says the job ended, and the job fails with that error; the worker goes on.
  EXPECT_EQ(WaitFor(sleeping, "failed"), "failed");
  const std::string& timeout = kPastTheBound;
  EXPECT_EQ(Run("select message from report_jobs where job = " + sleeping), timeout);
  EXPECT_EQ(Run("select string_agg(sql_state, ' | ' order by order_num) from t_report"
                " where doc_rep_id = " + std::to_string(kSleepingReport)),
            "Таблица не заполнена: " + timeout + " | Таблица не заполнена: задание прервано: " + timeout);
  // No history row stands for a report that was never made.
  EXPECT_EQ(Run("select count(*) from doc_reports where num_report = " + std::to_string(kSleepingReport)), "0");
  EXPECT_EQ(WaitFor(admins_next, "done"), "done");
  // Its one trace line says so (the message, checked above, holds a quote).
  EXPECT_EQ(Run("select count(*) from job_trace t join report_jobs r on r.job = t.job where t.job = " + sleeping +
                " and t.job_message = 'Ошибка: ' || r.message"),
            "1");
}

// Past the bound the query is cancelled again each second, and ten seconds later its session is
// ended (through the worker's lock connection): the job fails saying so, its tables as at the
// bound, and the worker goes on with the user's next job on a new session.
TEST_F(ReportJobBoundsTest, AJobWhoseQueryCatchesEveryCancelLosesItsSessionAndEndsAsAtTheBound) {
  kernel::testing::Registration login;
  auto admin = LogIn("admin", kernel::testing::kAdminPassword, &login);
  ASSERT_EQ(login.result, 0);
  std::string catching;
  const std::string message = report_jobs::testing::RunUntilTheCancelsAreCaught(
      [&] {
        Run("delete from t_report where doc_rep_id = " + std::to_string(kCatchingReport));
        catching = Start(*admin, kCatchingReport);
        const std::string next = Start(*admin, kQuickReport);
        EXPECT_EQ(WaitFor(catching, "failed"), "failed");
        EXPECT_EQ(WaitFor(next, "done"), "done");
        return Run("select message from report_jobs where job = " + catching);
      },
      kPastTheBound);
  const std::string ended = kPastTheBound + "; the statement went on after it was cancelled, and its session was ended";
  EXPECT_EQ(message, ended);
  EXPECT_EQ(Run("select string_agg(sql_state, ' | ' order by order_num) from t_report"
                " where doc_rep_id = " + std::to_string(kCatchingReport)),
            "Таблица не заполнена: " + ended + " | Таблица не заполнена: задание прервано: " + ended);
  EXPECT_EQ(Run("select count(*) from doc_reports where num_report = " + std::to_string(kCatchingReport)), "0");
  EXPECT_EQ(Run("select attempts from report_jobs where job = " + catching), "1");
  bool logged = false;
  for (const std::string& line : Log()) {
    logged = logged || (line.find("Задания отчетов") != std::string::npos &&
                        line.find("продолжала запрос после его отмены и завершена") != std::string::npos);
  }
  EXPECT_TRUE(logged);
}

}  // namespace
}  // namespace talvex::testing
