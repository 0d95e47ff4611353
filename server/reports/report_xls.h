#pragma once
// TReportXls: the report object, one per client. A plain interface: every operation answers
// its HRESULT first; RegisterUser answers its status in the HRESULT and in `res` alike.
//
// A report run (doc_report.h) lives from CreateReport to DestroyReport, with a provider of its
// own on the client's "Kernel" session, so that the runs of several clients never share one.
// The run's operations answer -202, with empty outputs and touching nothing, unless the client
// is registered (ClientRegistration::Registered) and a run exists on its session; otherwise
// they catch nothing: a failure writes "Error during <operation> : <error>" into the client's
// protocol and fails the call (UNKNOWN).
//
// The immediate reports (the procedures of server/immediate_reports) run on the client's
// "Kernel" session once the object is registered, until UnregisterUser; otherwise -202. Their
// statuses travel as the HRESULT and in RCode/res alike; progress labels are the session's
// action name, protocol lines go in with -1 as SID.
#include <cstdint>
#include <memory>

#include "server/registration/client_registration.h"
#include "server/remote/report_xls_interface.h"

namespace talvex::db {
class Query;
class Session;
}

namespace talvex::core {
class TDocumentsPackage;
class TPkgMdbReport;
}

namespace talvex::reports {

class TDocProviderOra;
class TDocReport;

class TReportXls final : public remote::IReportXls {
 public:
  TReportXls();
  // Frees the run without using its session.
  ~TReportXls() override;

  // A new run on the client's session (an earlier run is freed first).
  int32_t CreateReport() override;
  // Doc: the stream of head document IdDoc and the documents it references.
  int32_t GetBodyDoc(int32_t IdDoc, Variant& Doc) override;
  // IndTab: the index section of every name the run used.
  int32_t GetIndex(Variant& IndTab) override;
  // Reads the report template document `code`; `delimiter` stands for the decimal point in
  // date numbers.
  int32_t SetConfig(int32_t code, char delimiter) override;
  // The kind of document `code` becomes the kind of every head document.
  int32_t SetDefaultHead(int32_t code) override;
  // Frees the run without using its session.
  int32_t DestroyReport() override;
  // Appends the criteria rows of `filter`, a packed table not compressed (columns 0-5 texts,
  // 6-7 integers); RCode as the HRESULT.
  int32_t SetFilter(const Variant& filter, int32_t& RCode) override;

  // The rows of the client's query, read-only, with the criteria of crit; its names in
  // listName (both empty without rows). Status: the number of rows, -100 after a failure.
  int32_t GetRepBySql(const std::string& BSQL, Variant& list, Variant& listName,
                      const Variant& crit, int32_t& RCode) override;
  // The HTML of report routine OFunction: 0, -202 when the routine answers no report, -100.
  int32_t GetRepHtml(const Variant& crit, const std::string& OFunction, Variant& Ohtml,
                     std::string& emsg, int32_t& res) override;
  // The Access file that the database makes: 0, -201 when it makes none, -100.
  int32_t GetRepBySqlAccess(int32_t regime, const Variant& listin, const Variant& listCrit,
                            Variant& listout, std::string& emsg, int32_t& RCode) override;
  // Labels the client's session for database monitoring with the action name `text`. Throws
  // what the database throws.
  void SetActionName(const std::string& text);

  // 0, -202 when the join is refused, -201 after a failure (logged), in both places.
  int32_t RegisterUser(int32_t usernum, int32_t contact_id, int32_t IDConnection,
                       int32_t& res) override;
  // Lets the client's "Reports" session go and forgets the object's session; 0.
  int32_t UnregisterUser() override;
  // Ends the client's whole registration; 0 (failures are logged).
  int32_t DisconnectUser() override;

  bool ClientGone() const override { return registration_.ClientGone(); }
  // The client's running statements, so that its DisconnectUser need not wait behind them.
  void CancelRunning() override { registration_.CancelStatements(); }

 private:
  // The session of the immediate reports: the registration's while it lasts and the object
  // holds it, else null.
  db::Session* ReportSession();
  // Whether the client is registered and a run exists on its session.
  bool RunReady();
  // Runs a step of the run: 0, or the failure written into the client's protocol and passed on.
  template <class Step>
  int32_t RunStep(const char* operation, Step&& step);
  void FreeRun();

  registration::ClientRegistration registration_;
  std::unique_ptr<core::TPkgMdbReport> FPkgMdbReport;
  std::unique_ptr<core::TDocumentsPackage> FDocumentsPkg;
  // The run: its session (held, so that freeing the run never outlives it), its provider and
  // the run itself.
  std::shared_ptr<db::Session> FRunSession;
  std::unique_ptr<TDocProviderOra> FProvider;
  std::unique_ptr<TDocReport> FReport;
};

}  // namespace talvex::reports
