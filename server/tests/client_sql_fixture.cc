/*
 * Helpers for the client SQL suites drive a logged-in kernel stub through Provider_Generic or
 * GetSqlTable and fold each reply into a SqlAnswer holding a status, an error text and a first
 * cell. ClientSqlTest builds on them to log users in and to check that the administrator and
 * another contact are still served. It can also read a session's backend pid, and it installs an
 * Access report and runs its job by polling report_jobs. Every wait here is bounded at about a
 * minute, only against a hang.
 */
#include "server/tests/client_sql_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "server/immediate_reports/tests/report_routines.h"
#include "server/provider/tests/provider_request.h"
#include "server/tests/access_report_fixture.h"

namespace talvex::testing {

using remote::IKernel;

SqlAnswer Provide(remote::TKernelStub& kernel, const std::string& word, const std::string& sql) {
  Variant out, out1;
  SqlAnswer a;
  kernel.Call<&IKernel::Provider_Generic>(provider::testing::Request(word, sql), out, Variant(), out1, -1, a.status);
  // Only a negative status with a byte-array result carries an error record, and its row 0, column
  // 5 holds the message; otherwise the message stays empty.
  if (a.status < 0 && out.IsByteArray()) a.message = provider::testing::Table(out, false).GetValue(0, 5).ToString();
  return a;
}

SqlAnswer Execute(remote::TKernelStub& kernel, const std::string& sql) { return Provide(kernel, "EXECUTE", sql); }

SqlAnswer SqlTable(remote::TKernelStub& kernel, const std::string& sql) {
  Variant list, names;
  SqlAnswer a;
  kernel.Call<&IKernel::GetSqlTable>(sql, list, names, a.message, a.status);
  // GetSqlTable's status is its row count, so the first cell is read only when at least one row
  // came back; on zero rows or an error, `first` stays empty.
  if (a.status > 0) a.first = provider::testing::Table(list, true).GetValue(0, 0).ToString();
  return a;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

bool Eventually(const std::function<bool()>& state, std::chrono::milliseconds step) {
  // This polls in steps of `step` for up to a minute (with 50 ms, that is 1200 checks), then asks
  // once more, so a state reached during the last sleep still counts.
  for (auto waited = std::chrono::milliseconds(0); waited < std::chrono::minutes(1); waited += step) {
    if (state()) return true;
    std::this_thread::sleep_for(step);
  }
  return state();
}

void ExpectEndedByTheLockWatch(const SqlAnswer& a, const std::string& reason) {
  EXPECT_EQ(a.status, -201);
  EXPECT_TRUE(Has(a.message, "ORA-01013: user requested cancel of current operation: " + reason)) << a.message;
  EXPECT_TRUE(Has(a.message, "; its transaction was rolled back")) << a.message;
}

std::unique_ptr<remote::TKernelStub> ClientSqlTest::Client(const std::string& login, const std::string& password) {
  kernel::testing::Registration registration;
  auto kernel = LogIn(login, password, &registration);
  EXPECT_EQ(registration.result, 0) << login;
  return kernel;
}

void ClientSqlTest::OthersAreAnswered(const std::string& after) {
  SCOPED_TRACE(after);
  // The administrator's kernel is dropped at once; only that its login succeeds is checked.
  Client("admin", kernel::testing::kAdminPassword);
  auto other = Client("other");
  const SqlAnswer read = SqlTable(*other, "select count(*) as n from contacts");
  EXPECT_EQ(read.status, 1) << read.message;
  Variant users;
  int32_t answer = 1;
  other->Call<&IKernel::QGetUserOff>(users, answer);
  EXPECT_EQ(answer, 0);
}

std::string ClientSqlTest::Backend(remote::TKernelStub& kernel) {
  const SqlAnswer a = SqlTable(kernel, "select pg_backend_pid() as pid from dual");
  EXPECT_EQ(a.status, 1) << a.message;
  // Returning "0" on failure keeps callers' std::stoi from throwing.
  return a.status == 1 ? a.first : "0";
}

void ClientSqlTest::InstallQuickAccessReport(int32_t report) {
  const auto run = [this](const std::string& sql) { return Run(sql); };
  InstallAccessReportKinds(run);
  InstallAccessReport(run, report, report + 90, PackedReportTemplate(), {{"Report", "select 'готово' as name"}});
}

std::pair<std::string, std::string> ClientSqlTest::RunAccessJob(remote::TKernelStub& kernel, int32_t report) {
  std::string emsg;
  int32_t rc = 1;
  kernel.Call<&IKernel::StartRepBySqlAccess>(report, immediate_reports::testing::Criteria({{7, "A", "", "", "", "", ""}}),
                                             emsg, rc);
  EXPECT_EQ(rc, 0) << emsg;
  // The newest job is taken as the one just started, so no other job may start at the same time.
  const std::string job = Run("select max(job) from report_jobs");
  std::string state;
  // The loop stops at "done" or "failed"; after 1200 polls 50 ms apart (about a minute), the last
  // state read is returned as it is.
  for (int i = 0; i < 1200 && state != "done" && state != "failed"; ++i) {
    if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    state = Run("select state from report_jobs where job = " + job);
  }
  return {job, state};
}

}  // namespace talvex::testing
