#include "server/reports/report_xls.h"

#include <string>
#include <utility>
#include <vector>

#include "platform/call/call_scope.h"
#include "platform/db/query.h"
#include "platform/db/result_bounds.h"
#include "platform/text/cp1251.h"
#include "server/core/packages/documents_package.h"
#include "server/core/packages/pkg_mdb_report.h"
#include "server/core/sessions/session_label.h"
#include "server/core/sessions/session_manager.h"
#include "server/core/settings/settings.h"
#include "server/core/tables/any_array.h"
#include "server/core/users/users_registry.h"
#include "server/immediate_reports/access_report.h"
#include "server/immediate_reports/html_report.h"
#include "server/immediate_reports/report_host.h"
#include "server/immediate_reports/sql_report.h"
#include "server/registration/object_steps.h"
#include "server/reports/doc_provider_ora.h"
#include "server/reports/doc_report.h"

namespace talvex::reports {
namespace {

constexpr int32_t kNoRun = registration::kRefused;  // -202

// The run's stream as a reply: its copy charged until the call ends (the broker writes it
// then), and the stream's room let go.
Variant StreamReply(TDocReport& report) {
  const std::string& stream = report.Stream();
  db::ThrowIfRefused(call::HoldUntilCallEnds(static_cast<int64_t>(stream.size())));
  Variant reply = Variant::ByteArray(std::vector<uint8_t>(stream.begin(), stream.end()));
  report.ClearStream();
  return reply;
}

// The criteria rows of a packed table: columns 0-5 as texts, 6-7 as integers.
std::vector<TCriteriaQuery> CriteriaRows(const Variant& filter) {
  const core::TAnyArray table =
      core::TAnyArray::CreateFromVariant(filter, false, core::NullAware::kOff);
  std::vector<TCriteriaQuery> rows;
  rows.reserve(static_cast<size_t>(table.Count()));
  for (int32_t r = 0; r < table.Count(); ++r) {
    const auto text = [&](int32_t c) { return VarToStr(table.GetValue(r, c)); };
    rows.push_back({text(0), text(1), text(2), text(3), text(4), text(5),
                    table.GetValue(r, 6).ToInt32(), table.GetValue(r, 7).ToInt32()});
  }
  return rows;
}

// The report object's points of the immediate reports: progress labels on its session,
// protocol lines with -1 as SID and no start flag, no audit rows.
class ObjectReportHost final : public immediate_reports::ReportHost {
 public:
  ObjectReportHost(TReportXls& report, int32_t user_num) : report_(report), user_num_(user_num) {}

  void Progress(const std::string& text) override { report_.SetActionName(text); }
  void Protocol(const std::string& text, bool) override {
    if (core::TUsers* users = core::UsrMgr()) users->SQLUser(user_num_, text, -1, false);
  }
  void Audit(const std::string&, int32_t, const std::string&) override {}
  void ErrorLine(const std::string& format, const std::string& message) override {
    if (core::TUsers* users = core::UsrMgr()) {
      users->WriteLineFmtLog(user_num_, format, {message}, ' ');
    }
  }

 private:
  TReportXls& report_;
  int32_t user_num_;
};

}  // namespace

TReportXls::TReportXls() = default;

TReportXls::~TReportXls() { FreeRun(); }

void TReportXls::FreeRun() {
  FReport.reset();
  FProvider.reset();
  FRunSession.reset();
}

bool TReportXls::RunReady() {
  return registration_.Registered() && FReport != nullptr &&
         FRunSession == registration_.session();
}

template <class Step>
int32_t TReportXls::RunStep(const char* operation, Step&& step) {
  try {
    step();
  } catch (const std::exception& e) {
    if (core::TUsers* users = core::UsrMgr()) {
      users->SQLUser(registration_.user_num(),
                     std::string("Error during ") + operation + " : " + e.what(), -1, false);
    }
    throw;
  }
  return 0;
}

int32_t TReportXls::CreateReport() {
  if (!registration_.Registered()) return kNoRun;
  FreeRun();
  return RunStep("CreateReport", [this] {
    std::shared_ptr<db::Session> session = registration_.session();
    auto provider = std::make_unique<TDocProviderOra>(
        *session, static_cast<size_t>(core::ReadMaxMediaFilterBytes()));
    FReport = std::make_unique<TDocReport>(*provider, registration_.user_num());
    FProvider = std::move(provider);
    FRunSession = std::move(session);
  });
}

int32_t TReportXls::DestroyReport() {
  if (!RunReady()) return kNoRun;
  FreeRun();
  return 0;
}

int32_t TReportXls::SetConfig(int32_t code, char delimiter) {
  if (!RunReady()) return kNoRun;
  return RunStep("SetConfig",
                 [&] { FReport->SetConfig(code, text::Cp1251ToUtf8(std::string(1, delimiter))); });
}

int32_t TReportXls::SetDefaultHead(int32_t code) {
  if (!RunReady()) return kNoRun;
  return RunStep("SetDefaultHead", [&] { FReport->SetDefaultHead(code); });
}

int32_t TReportXls::SetFilter(const Variant& filter, int32_t& RCode) {
  RCode = kNoRun;
  if (!RunReady()) return kNoRun;
  RCode = RunStep("SetFilter", [&] { FReport->AddCriteria(CriteriaRows(filter)); });
  return RCode;
}

int32_t TReportXls::GetBodyDoc(int32_t IdDoc, Variant& Doc) {
  if (!RunReady()) return kNoRun;
  return RunStep("GetBodyDoc", [&] {
    FReport->ClearStream();
    FReport->WriteBody(IdDoc);
    Doc = StreamReply(*FReport);
  });
}

int32_t TReportXls::GetIndex(Variant& IndTab) {
  if (!RunReady()) return kNoRun;
  return RunStep("GetIndex", [&] {
    FReport->ClearStream();
    FReport->Finish();
    IndTab = StreamReply(*FReport);
  });
}

db::Session* TReportXls::ReportSession() {
  if (!registration_.Registered() || FPkgMdbReport == nullptr) return nullptr;
  return registration_.session().get();
}

void TReportXls::SetActionName(const std::string& text) {
  core::SetModuleAction(*registration_.session(), text);
}

int32_t TReportXls::GetRepBySql(const std::string& BSQL, Variant& list, Variant& listName,
                                const Variant& crit, int32_t& RCode) {
  list = Variant();
  listName = Variant();
  db::Session* session = ReportSession();
  if (session == nullptr) return RCode = kNoRun;
  ObjectReportHost host(*this, registration_.user_num());
  RCode = immediate_reports::RunSqlReport(host, *session, BSQL, crit,
                                          {true, false, core::NullAware::kOff}, list, listName)
              .status;
  return RCode;
}

int32_t TReportXls::GetRepHtml(const Variant& crit, const std::string& OFunction, Variant& Ohtml,
                               std::string& emsg, int32_t& res) {
  Ohtml = Variant();
  emsg.clear();
  db::Session* session = ReportSession();
  if (session == nullptr) return res = kNoRun;
  ObjectReportHost host(*this, registration_.user_num());
  res = immediate_reports::RunHtmlReport(host, *session, crit, OFunction, std::nullopt, Ohtml,
                                         emsg)
            .status;
  return res;
}

int32_t TReportXls::GetRepBySqlAccess(int32_t regime, const Variant& listin,
                                      const Variant& listCrit, Variant& listout,
                                      std::string& emsg, int32_t& RCode) {
  listout = Variant();
  emsg.clear();
  db::Session* session = ReportSession();
  if (session == nullptr) return RCode = kNoRun;
  ObjectReportHost host(*this, registration_.user_num());
  RCode = immediate_reports::RunDatabaseAccessReport(host, *session, *FPkgMdbReport, regime,
                                                     listin, listCrit, listout, emsg)
              .status;
  return RCode;
}

int32_t TReportXls::RegisterUser(int32_t usernum, int32_t contact_id, int32_t IDConnection,
                                 int32_t& res) {
  res = registration::RegisterClient(registration_, usernum, contact_id, IDConnection,
                                     "ReportXls", [this] {
                                       db::Session* session = registration_.session().get();
                                       FPkgMdbReport =
                                           core::WrapperOn<core::TPkgMdbReport>(session);
                                       FDocumentsPkg =
                                           core::WrapperOn<core::TDocumentsPackage>(session);
                                       FDocumentsPkg->RegisterUser(registration_.user_id(), 2);
                                     });
  if (res == registration::kRegistered) NoteRegistered(registration_.memory_holder());
  return res;
}

int32_t TReportXls::UnregisterUser() {
  if (registration_.session() != nullptr) {
    if (core::TOSCM* sessions = core::OSCM()) {
      sessions->FreeSession(registration_.user_num(), "Reports");
    }
    registration_.ForgetSession();
  }
  return 0;
}

int32_t TReportXls::DisconnectUser() {
  registration::Disconnect(registration_);
  return 0;
}

}  // namespace talvex::reports
