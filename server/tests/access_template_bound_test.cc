// talvex-server against a stored Access template that inflates to a gigabyte: the kernel's and
// the report object's Access reports and an Access job refuse it while unpacking, as soon as
// it passes MaxAccessTemplateBytes, each with its operation's failure and line, while the
// server's memory grows by far less than the bound; no call leaves a file behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "server/core/log/tests/stamp_free_lines.h"
#include "server/immediate_reports/tests/report_routines.h"
#include "server/tests/access_report_fixture.h"
#include "server/tests/server_clients.h"

namespace talvex::testing {
namespace {

namespace fs = std::filesystem;
using immediate_reports::testing::AccessQueryList;
using immediate_reports::testing::Criteria;
using remote::IKernel;
using remote::IReportXls;

constexpr int32_t kReport = 47100, kTemplate = 47190, kAdminContact = 1002;
constexpr uint64_t kGiB = uint64_t{1} << 30;
constexpr int64_t kBound = int64_t{64} << 20;  // MaxAccessTemplateBytes when missing
const std::string kRefusal = "Шаблон отчета 47190 больше 67108864 байт в распакованном виде"
                             " (MaxAccessTemplateBytes)";

class AccessTemplateBoundTest : public ServerClientTest {
 protected:
  void SetUp() override {
    ServerClientTest::SetUp();
    if (HasFatalFailure()) return;
    files_ = dir_ / "utl";
    fs::create_directories(files_);
    WriteClientSettings("\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\TALVEX\\TALVEX\\DIRECTORIES]\n"
                        "\"UTL_FILE_DIR\"=\"" + files_.string() + "\"\n");
    const auto run = [this](const std::string& sql) { return Run(sql); };
    InstallAccessReportKinds(run);
    InstallAccessReport(run, kReport, kTemplate, PackedZeros(kGiB), {{"Report", "select 'x' as name"}});
    StartServer();
  }

  // The client's protocol lines (see StampFreeLines).
  std::vector<std::string> Protocol(int32_t usernum) {
    return StampFreeLines(Run("select file_name from user_log where usernum = " +
                              std::to_string(usernum) + " order by ulog_id desc"));
  }

  fs::path files_;
};

TEST_F(AccessTemplateBoundTest, AGigabyteTemplateIsRefusedWhileUnpackingWithLittleMemory) {
  kernel::testing::Registration login;
  std::unique_ptr<remote::TKernelStub> kernel = LogIn("admin", kernel::testing::kAdminPassword, &login);
  ASSERT_EQ(login.result, 0);
  std::unique_ptr<orb::Stub> stub = NewObject("ReportXls", remote::kReportXlsIid);
  std::unique_ptr<remote::TReportXlsStub> report(dynamic_cast<remote::TReportXlsStub*>(stub.release()));
  int32_t registered = 1;
  ASSERT_EQ(report->Call<&IReportXls::RegisterUser>(login.usernum, kAdminContact, 0, registered), 0);
  const Variant queries = AccessQueryList({{1, "Report", "", "select 'x' as name", ""}});
  const Variant criteria = Criteria({{7, "A", "", "", "", "", ""}});

  const int64_t resident = ResidentBytes();
  ResetPeak();

  // The kernel's: -100, its error line and "Access отчет.Ошибка".
  Variant listout;
  std::string emsg;
  int32_t rc = 1;
  kernel->Call<&IKernel::GetRepBySqlAccess>(kReport, queries, criteria, listout, emsg, 0, rc);
  EXPECT_EQ(rc, -100);
  EXPECT_EQ(emsg, kRefusal);
  EXPECT_TRUE(listout.IsEmpty());

  // The report object's: the generation failed, -201.
  rc = 1;
  EXPECT_EQ(report->Call<&IReportXls::GetRepBySqlAccess>(kReport, queries, criteria, listout, emsg, rc), -201);
  EXPECT_EQ(emsg, kRefusal);
  EXPECT_TRUE(listout.IsEmpty());

  // An Access job's: its table says why it was not filled.
  rc = 1;
  kernel->Call<&IKernel::StartRepBySqlAccess>(kReport, criteria, emsg, rc);
  ASSERT_EQ(rc, 0) << emsg;
  const std::string job = Run("select max(job) from report_jobs");
  std::string state;
  for (int i = 0; i < 600 && state != "done" && state != "failed"; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    state = Run("select state from report_jobs where job = " + job);
  }
  EXPECT_EQ(state, "done");
  EXPECT_EQ(Run("select sql_state from t_report where doc_rep_id = " + std::to_string(kReport)),
            "Шаблон отчета не открыт: " + kRefusal);

  // Far less than the bound, let alone the gigabyte: the template was counted, not kept.
  EXPECT_LT(PeakResidentBytes() - resident, kBound);

  // Each call's error line, and the kernel's closing line.
  const std::vector<std::string> protocol = Protocol(login.usernum);
  const auto lines = [&](char mark, const std::string& end) {
    return std::count_if(protocol.begin(), protocol.end(), [&](const std::string& line) {
      return line.starts_with(std::string(1, mark) + "|") && line.ends_with(end);
    });
  };
  EXPECT_EQ(lines(' ', "Error during GetRepBySqlAccess : " + kRefusal), 2);
  EXPECT_EQ(lines('?', "Access отчет.Ошибка"), 1);
  // Nothing stays in the folder the report object's files were once written to.
  EXPECT_TRUE(fs::is_empty(files_));
  EXPECT_TRUE(Running());
}

}  // namespace
}  // namespace talvex::testing
