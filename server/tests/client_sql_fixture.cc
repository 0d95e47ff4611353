#include "server/tests/client_sql_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "server/immediate_reports/tests/report_routines.h"
#include "server/provider/tests/provider_request.h"

namespace talvex::testing {

using remote::IKernel;

SqlAnswer Execute(remote::TKernelStub& kernel, const std::string& sql) {
  Variant out, out1;
  SqlAnswer a;
  kernel.Call<&IKernel::Provider_Generic>(provider::testing::Request("EXECUTE", sql), out, Variant(), out1, -1,
                                          a.status);
  if (a.status != 0 && out.IsByteArray()) a.message = provider::testing::Table(out, false).GetValue(0, 5).ToString();
  return a;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::unique_ptr<remote::TKernelStub> ClientSqlTest::Client(const std::string& login, const std::string& password) {
  kernel::testing::Registration registration;
  auto kernel = LogIn(login, password, &registration);
  EXPECT_EQ(registration.result, 0) << login;
  return kernel;
}

std::string ClientSqlTest::Backend(remote::TKernelStub& kernel) {
  Variant list, names;
  std::string emsg;
  int32_t rows = 0;
  kernel.Call<&IKernel::GetSqlTable>(std::string("select pg_backend_pid() as pid from dual"), list, names, emsg,
                                     rows);
  EXPECT_EQ(rows, 1) << emsg;
  return rows == 1 ? provider::testing::Table(list, true).GetValue(0, 0).ToString() : "0";
}

std::pair<std::string, std::string> ClientSqlTest::RunAccessJob(remote::TKernelStub& kernel, int32_t report) {
  std::string emsg;
  int32_t rc = 1;
  kernel.Call<&IKernel::StartRepBySqlAccess>(report, immediate_reports::testing::Criteria({{7, "A", "", "", "", "", ""}}),
                                             emsg, rc);
  EXPECT_EQ(rc, 0) << emsg;
  const std::string job = Run("select max(job) from report_jobs");
  std::string state;
  for (int i = 0; i < 1200 && state != "done" && state != "failed"; ++i) {
    if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    state = Run("select state from report_jobs where job = " + job);
  }
  return {job, state};
}

}  // namespace talvex::testing
