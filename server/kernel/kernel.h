#pragma once
// TKernel: the kernel object, one per client (a new one for each "CreateInstance" of
// KernelFactory). The client greets it, registers through it and then works through it on its
// database sessions: the session "Kernel" that all the client's remote objects share, and the
// numbered sessions "DocFormz<N>" it asks for. The session at which the object's statements
// point now is its current session: "Kernel" after registration, a numbered session after a
// step that acquires one.
//
// Threads: the broker runs one call at a time per object, so the fields need no lock; the
// users registry, the session manager and the log are shared and lock themselves.
// Operations the object does not offer yet fail the client's call with NO_IMPLEMENT; the
// operations it offers, other than greetings, registration, keep-alive, disconnection,
// versions and downloads, answer -202 (or do nothing) while the object is not registered.
#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/db/query.h"
#include "platform/call/call_memory.h"
#include "platform/db/session.h"
#include "platform/text/format.h"
#include "server/core/sessions/numbered_sessions.h"
#include "server/kernel/kernel_statements.h"
#include "server/provider/generic_provider.h"
#include "server/search/statement_pool.h"
#include "server/remote/kernel_interface.h"

namespace talvex::core {
class TAnyArray;
class TOSCM;
class TUsers;
class TDocumentsPackage;
class TDocfCalcCallStackCover;
class TPkgHierarchy;
class TPkgMdbReport;
class TPkgProperties;
class TPkgValues;
class TPkgXml;
class TPkgXmlRepl;
class TResourcesPkg;
class TSendMsg;
class TTypesCriteries;
}
namespace talvex::resource_lookups {
struct Answer;
}
namespace talvex::forms {
struct ExportSteps;
struct LookupAnswer;
struct NavigatorSteps;
}

namespace talvex::kernel {

struct SearchRequest;  // search_request.h
struct ReportJobKind;  // kernel_report_jobs.cc
struct ValueRequest;

class TKernel final : public remote::IKernel, private core::NumberedSessionOwner {
 public:
  // Throws when the server has no users registry.
  TKernel();
  // Teardown: the client's "Kernel" session and every numbered session still listed go back
  // to the session manager. Never throws.
  ~TKernel() override;

  // Greetings, versions and downloads (kernel_greeting.cc).
  int32_t WellcomeNN(const std::string& login, const std::string& tcp_ip,
                     const std::string& version, std::string& timestamp, int32_t SchemaID,
                     int32_t vc, const std::string& BaseName) override;
  int32_t Wellcome(const std::string& login, const std::string& tcp_ip, const std::string& version,
                   std::string& timestamp, int32_t SchemaID, int32_t vc) override;
  int32_t WellcomeEx(const std::string& login, const std::string& tcp_ip,
                     const std::string& version) override;
  int32_t VersionInfo(std::string& version) override;
  int32_t DownLoadVersion(Variant& list, std::string& fname) override;
  int32_t DownLoadVersionEx(Variant& list, std::string& fname) override;

  // Registration, keep-alive and disconnection (kernel_registration.cc).
  int32_t RegisterUser(const std::string& login, const std::string& password,
                       const std::string& tcp_ip, const std::string& version, int32_t checkuser,
                       Variant& info, int32_t vc, int32_t& SchemaID, const std::string& winuser,
                       const std::string& windomain) override;
  int32_t RegisterUserL(int32_t userid, int32_t usernum, int32_t IDConnection) override;
  void DisconnectUser() override;
  int32_t UserNotification() override;
  int32_t CheckSchemaID(int32_t ID) override;

  // Transactions and numbered sessions (kernel_transactions.cc).
  void Commit() override;
  void Rollback() override;
  int32_t DocFGetNumSession() override;
  int32_t DocFFreeNumSession(int32_t Num) override;
  void CommitSession(int32_t Num) override;
  int32_t SavePoint(const std::string& POINT_ZONE, int32_t session_num) override;
  int32_t RollBackTo(const std::string& POINT_ZONE, int32_t session_num) override;
  int32_t RefreshPackages() override;
  int32_t SessionBreakExec(int32_t rbn) override;
  void SetTransaction() override;

  // Reading vocabularies (kernel_vocabularies.cc).
  int32_t vocGetValue(Variant& list, const std::string& VocabName, const std::string& SQL,
                      int32_t Level, int32_t StartParent, char StartParentByCode,
                      const std::string& EndSql) override;
  int32_t vocGetValueId(int32_t regime, const std::string& vocab_name,
                        const std::string& getcode) override;
  int32_t vocGetNameByCode(const std::string& vocab_name, const std::string& get_code,
                           std::string& name_value) override;
  int32_t vocGetDisplayValue(const std::string& vocab_name, int32_t code, int32_t show_tree,
                             std::string& display) override;
  int32_t vocGetMaskedDisplayValue(int32_t code, int32_t tcode, const std::string& vocab_name,
                                   int32_t binary_mask, std::string& display) override;

  // Editing vocabularies (kernel_vocabulary_edits.cc).
  int32_t vocInsertValue(const std::string& vocab_name, int32_t parent, int32_t& code,
                         int32_t& value_id) override;
  int32_t vocUpdateValue(const std::string& vocab_name, const Variant& code, int32_t value_id,
                         int32_t parent, int32_t value_access_type, const std::string& name,
                         const std::string& value) override;
  int32_t vocDeleteValue(const std::string& vocab_name, int32_t value_id) override;
  int32_t vocExchangeValue(const std::string& vocab_name, int32_t code1, int32_t code2) override;
  int32_t vocInsertValueData(const std::string& vocab_name, int32_t parent, int32_t code,
                             const std::string& value, const std::string& value_name,
                             int32_t regime_update, int32_t regime_ident) override;
  int32_t vocEmpty(const std::string& vocab_name) override;

  // Links between vocabularies (kernel_vocabulary_links.cc).
  int32_t voclnkGetValues(const std::string& vocab0_name, const std::string& vocab1_name,
                          int32_t vocab0_ID, Variant& list) override;
  int32_t voclnkSetValues(const std::string& vocab0_name, const std::string& vocab1_name,
                          int32_t vocab0_ID, const Variant& list) override;
  void voclnkInsertValue() override;

  // Resource, unit, vocabulary and document kind lookups (kernel_lookups.cc).
  int32_t GetResourceIDByDescr(const std::string& descr, int32_t& resource_id) override;
  int32_t GetResTreeMaskedDisplayValue(const std::string& descr, const std::string& tdescr,
                                       int32_t binary_mask, std::string& display) override;
  int32_t GetSortedMUList(Variant& list, int32_t Level) override;
  int32_t GetResourceList(const std::string& start_parent, Variant& list) override;
  int32_t DocPGetMU(int32_t pattern, int32_t mu_id, std::string& mu_name) override;
  int32_t DocPGetMUList(int32_t pattern, Variant& list) override;
  int32_t DocPGetVocabsList(Variant& list) override;
  int32_t DocPGetAllTablesList(Variant& list) override;
  int32_t DocPGetTableFieldsList(const std::string& table_name, Variant& list) override;
  int32_t DocCGetKindInfo(int32_t dockind_id, std::string& DockindName,
                          std::string& DockindNameVar) override;

  // Outdated operations, and the reserved CanWork, which answers 0 with sidname empty and does
  // nothing (kernel_outdated.cc).
  int32_t DocFUpdateValueList(int32_t document_id, int32_t docprop_id, int32_t value_repeat,
                              const Variant& list) override;
  int32_t DocFUpdateRefValuesList(int32_t document_id, int32_t docprop_id, int32_t value_repeat,
                                  const Variant& list) override;
  int32_t CanWork(std::string& sidname) override;

  // The generic SQL provider on "Kernel" (num_session -1) or "DocFormz<num_session>"
  // (kernel_provider.cc). -202 with both outs Empty before registration.
  int32_t Provider_Generic(const Variant& inparam, Variant& outparam, const Variant& inparam1,
                           Variant& outparam1, int32_t num_session) override;

  // Formalized documents: statuses (kernel_document_status.cc).
  int32_t DocFGetStatus(int32_t document_id, int32_t& status_id) override;
  int32_t DocFGetStatusList(int32_t document_id, int32_t dockind_id, int32_t current_status_id,
                            Variant& list) override;
  // The navigator (kernel_navigator.cc) and the property lists (kernel_property_lists.cc).
  int32_t DocFGetNavList(int32_t document_id, int32_t dockind_id, Variant& list,
                         int32_t session_number) override;
  int32_t DocFGetPropertiesList(int32_t type_id, int32_t document_id, Variant& list,
                                int32_t rbn) override;
  int32_t DocFGetPropertiesListRes(int32_t type_id, int32_t document_id,
                                   const std::string& res_namevar, Variant& list) override;
  int32_t DocFGetRefDocKinds(int32_t docprop_id, Variant& list) override;
  // Values (kernel_document_values.cc), creation (kernel_document_creation.cc) and
  // permissions (kernel_document_permissions.cc). Those that take a session number work on
  // it and leave "Kernel" current at the end; none commits.
  int32_t DocFGetValueList(int32_t document_id, int32_t docprop_id, int32_t value_repeat,
                           Variant& list, int32_t& docprop_kind) override;
  int32_t DocFGetValuesListUnion(const Variant& idlist, Variant& list, int32_t session_num,
                                 int32_t fetch_time, int32_t fetch_count,
                                 int32_t fetch_count_before) override;
  int32_t DocFInsertDocument(int32_t dockind_id, int32_t& document_id, int32_t session_num,
                             int32_t parent_id, int32_t parentprop_id,
                             int32_t& status_id) override;
  int32_t DocFPermCanCreate(int32_t dockind_id, int32_t& cancreate) override;
  int32_t DocFPermGetPermissions(int32_t dockind_id, int32_t userrole_id, Variant& doc_perms,
                                 Variant& prop_perms, int32_t rbn) override;
  // On session_num, back on "Kernel" at the end; nothing is committed.
  int32_t DocFSetStatus(int32_t document_id, int32_t doceventkind_id, std::string& err,
                        int32_t top_document_id, char DoRun, int32_t session_num) override;
  // Connected users and servers (kernel_user_lists.cc), protocol files and the change log
  // (kernel_user_protocols.cc), messages and ending a client's session (kernel_messages.cc).
  // -202 before registration.
  int32_t GetServerList(Variant& list) override;
  int32_t GetUserListAll(Variant& list, Variant& listmem, Variant& listsession) override;
  int32_t GetUserListInfo(int32_t ulog_id, Variant& list) override;
  int32_t GetUserListArchive(double start_date, double finish_date, const std::string& subst,
                             Variant& list) override;
  int32_t QGetUserOff(Variant& list) override;
  int32_t Get_UserLog(const std::string& file_name, std::string& logtext) override;
  int32_t SendSMS(int32_t xsender, const Variant& recepts, const std::string& subj,
                  const std::string& msg, int32_t adm) override;
  int32_t DropUserSession(int32_t usession_id) override;
  int32_t MakeChangeLog(double fromdate, double todate, const Variant& prop_list) override;
  int32_t GetChangeLog(const std::string& SQL, Variant& reslist) override;
  int32_t HasWork(int32_t& mailCnt) override;
  // XML search of documents over the cursor pools (kernel_search.cc) and the value and
  // analytic searches (kernel_value_search.cc).
  int32_t DocFGetSqlFromXml(const std::string& XMLText, std::string& Select_statement,
                            std::string& SQLText, int32_t regime) override;
  int32_t DocFSearchXmlFetch(const std::string& xml_typefilter, int32_t startpos,
                             int32_t fetchcount, int32_t querytag, const Variant& orderby,
                             int32_t IsSearch, Variant& list, int32_t& endpos, int32_t& lasttag,
                             const Variant& ID_List_Variant, const std::string& xml_userfilter,
                             const std::string& doc_like, int32_t& Count, int32_t rbn,
                             int32_t kind_id, int32_t nocount, int32_t BrowserMask,
                             int32_t parent_id) override;
  int32_t DocFSearchXMLValueFetch(const std::string& xml_typefilter, int32_t startpos,
                                  int32_t fetchcount, int32_t querytag, const Variant& orderby,
                                  int32_t IsSearch, Variant& list, int32_t& endpos,
                                  int32_t& lasttag, int32_t NumOfCol, const std::string& ColNames,
                                  const std::string& xml_userfilter, const std::string& doc_like,
                                  const Variant& ColType, const Variant& ColName,
                                  int32_t& Count) override;
  int32_t DocFSearchXMLValueAnalitics(const std::string& XmlQuery, Variant& listName,
                                      int32_t& Count, Variant& list, int32_t fetchcount,
                                      int32_t startpos, int32_t& endpos, int32_t perm,
                                      const Variant& orderby, int32_t readonly_data,
                                      const Variant& id_list, int32_t aregime,
                                      const std::string& dop_query) override;
  // Report folders (kernel_folders.cc), their documents (kernel_folder_documents.cc),
  // document events (kernel_document_events.cc) and query permissions
  // (kernel_query_permissions.cc), on the current session. -202 before registration; a
  // failure answers -201 and writes "Error during <operation> : <error>" into the client's
  // protocol with -1 as SID, unless the operation says otherwise. Modifications commit the
  // session they ran on; DeleteFolder and DeleteEvent commit the client's session "Kernel".
  int32_t GetFoldersLevel(int32_t parent_id, Variant& list) override;
  int32_t InsertFolder(int32_t parent, const std::string& descr, int32_t& ID) override;
  int32_t UpdateFolder(int32_t ID, const std::string& FolderName) override;
  int32_t DeleteFolder(int32_t ID) override;
  int32_t UpdateFolderParent(int32_t ID, int32_t parent) override;
  int32_t AttachFolder(int32_t doc_id, int32_t folder_id) override;
  int32_t DetachFolder(int32_t doc_id, int32_t folder_id) override;
  int32_t GetFolderDocs(int32_t folder_id, Variant& list) override;
  int32_t GetAllDocs(int32_t kind, Variant& list) override;
  int32_t GetFolderDocList(int32_t folder_id, Variant& list) override;
  int32_t DeleteEvent(int32_t event_id) override;
  // Rename or delete the document of an event through UpdateFile / DeleteFile on the session
  // "Kernel" (kernel_event_documents.cc), answering their failure status unchanged; the
  // renaming adds a 'renamed' history event. An unknown event answers -201.
  int32_t DocRename(int32_t eventid, const Variant& info) override;
  int32_t DocDelete(int32_t eventid) override;
  // rbn 0 or above reads on the session manager's "DocFormz<rbn>" (opened when absent), so
  // that the client's uncommitted work there counts.
  int32_t GetLastDocUpdate(int32_t doc_id, int32_t rbn, double& lastdate) override;
  // -202 also for a level without owners.
  int32_t GetPermOwnersLevel(int32_t parent, Variant& list) override;
  // A failure fails the client's call.
  int32_t GetPermQuery(int32_t document_id, Variant& list_user, Variant& list_role) override;
  // All or nothing: a failure leaves the document's permissions as they were.
  int32_t SetPermQuery(int32_t document_id, const Variant& list_user,
                       const Variant& list_role) override;
  int32_t CopyPropPermissions(int32_t propsource_id, int32_t proptarget_id) override;
  int32_t CopyStatPermissions(int32_t statsource_id, int32_t stattarget_id) override;
  int32_t CopyRolePermissions(int32_t source_role, int32_t target_role) override;

  // Calculations (kernel_calc_stack.cc): the call stack lives in the package state of the
  // session the last DocFCalcStackManage named; the view and calculated values on the current
  // session.
  int32_t DocFCalcGetFunctionList(int32_t dockind_id, Variant& list) override;
  int32_t DocFCalcStackAdd(const std::string& function_name, int32_t document_id,
                           int32_t docprop_id) override;
  int32_t DocFCalcStackManage(int32_t command, std::string& responce, int32_t& return_code,
                              Variant& refresh_doc_list, int32_t session_num) override;
  int32_t DocfCalcView(int32_t document_id, int32_t prop_id, int32_t Level,
                       Variant& list) override;
  int32_t DocFDeleteCalcValues(int32_t document_id, int32_t value_repeat) override;
  // Deletion (kernel_document_deletion.cc) and information (kernel_document_info.cc): the two
  // that take a session number work on it and leave "Kernel" current at the end.
  int32_t DocFDeleteDocument(int32_t document_id, const Variant& document_id_list,
                             char immediate, int32_t session_num, std::string& errmess,
                             char sysuser) override;
  int32_t DocFGetDocumentInfo(int32_t document_id, int32_t& dockind_id,
                              std::string& document_name, std::string& dockind_namevar,
                              std::string& dockind_name, int32_t& current_status,
                              Variant& status_list, int32_t& document_locked,
                              int32_t& document_eventid, double& document_eventdate,
                              int32_t session_num, int32_t& doctree) override;
  int32_t DocFGetHistory(int32_t document_id, Variant& list) override;
  int32_t DocFGetLastStatusEvent(int32_t document_id, int32_t& laststatus_id, int32_t& event_id,
                                 double& event_date) override;
  int32_t DocFGetModifiedDocumentsList(const Variant& doc_list, Variant& doc_info) override;
  // XML export on "Kernel", rolled back when it fails, and job statistics
  // (kernel_xml_export.cc).
  int32_t DocFDataXMLExport(int32_t docid, const Variant& DocIDSelect, const Variant& PropList,
                            int32_t JobNum, const Variant& PropVar, Variant& DataXML) override;
  int32_t DocFDocKindXMLExport(const Variant& dockind, const Variant& DocKindList,
                               int32_t JobNum, Variant& DocKindXML, Variant& VocabXML) override;
  int32_t DocFGetJobStatistic(int32_t JobID, Variant& list) override;
  // Formalized document operations of the kernel alone and its document forms twins.
  // Kind settings: the mandatory plan, status colours and the resource view path
  // (kernel_kind_settings.cc); routine sources (kernel_script_source.cc); links, copies and
  // reference search (kernel_document_links.cc); value history (kernel_document_history.cc);
  // client queries, read-only (kernel_client_queries.cc). -202 before registration.
  int32_t DocFGetNotNullListPlan(int32_t type_id, Variant& list) override;
  int32_t DocPUpdateEventColor(int32_t type_id, int32_t event_id,
                               const std::string& ecolor) override;
  int32_t DocPColorList(int32_t type_id, Variant& list) override;
  int32_t GetResourceFPathByDescr(const std::string& descr, std::string& fpath) override;
  int32_t DocGetScriptSource(const std::string& func_name, std::string& content) override;
  int32_t DocUpdateScriptSource(const std::string& content) override;
  int32_t DocFGetPropertiesRbnList(int32_t type_id, int32_t document_id, int32_t rbn,
                                   Variant& list) override;
  int32_t InsertParentLink(int32_t kind_id, int32_t doc_id, int32_t parent_id,
                           int32_t rbn) override;
  int32_t DocfCreateCopy(int32_t doc_id, int32_t rbn, int32_t& new_doc_id) override;
  int32_t DocFSearchLinkContext(int32_t source_id, int32_t propsource_id,
                                const std::string& context, Variant& list) override;
  int32_t DocFGetDocumentID(int32_t doc_parent, int32_t& doc_id, int32_t& dockind_id) override;
  int32_t GetDocHist(int32_t document_id, Variant& list) override;
  int32_t GetDocPropHist(int32_t document_id, int32_t docprop_id, Variant& list) override;
  int32_t DocPGetSQLdata(const std::string& SQL_string, Variant& list) override;
  int32_t DocPGetSqlView(const std::string& SQL_string, int32_t ID, Variant& list) override;
  // The protocol rows of an XML exchange, newest first (kernel_xml_statistic.cc).
  int32_t DocFGetXMLStatistic(const Variant& XML_PATH, int32_t XML_MODE, Variant& list) override;
  // XML import on "Kernel" through staging rows of xml_trace (kernel_xml_import.cc).
  int32_t DocFXMLImport(const Variant& Root, const Variant& VocabXML, const Variant& DocKindXML,
                        const Variant& DataXML, int32_t JobNum) override;
  // Whole saves through PKG_VALUES (kernel_value_saves.cc): on the session named, back on
  // "Kernel" at the end; -100 and nothing written when that session cannot be taken; nothing
  // is committed.
  int32_t DocFInsValList(int32_t value_repeat, const Variant& list, int32_t session_num,
                         std::string& emsg, const Variant& dellist) override;
  int32_t DocFUpdateValueAll(int32_t value_repeat, const Variant& list, int32_t& newid_doc,
                             int32_t session_num, int32_t identify, std::string& emsg) override;
  // Takes a save's numbered session; when it cannot, writes "Не найдена сессия N", goes
  // back to "Kernel" and answers false.
  bool AcquireSaveSession(int32_t session_num);
  // A protocol line written through the users registry with -1 in place of the SID.
  void WriteDirectProtocol(const std::string& text);
  // The (id, text) rows of a client's query, read-only; with `id`, the query ends in the
  // expression compared with it.
  int32_t ClientPairList(const std::string& sql, std::optional<int32_t> id, Variant& list);

  // Immediate reports (kernel_immediate_reports.cc, the procedures of
  // server/immediate_reports): SQL and HTML reports on "Kernel"; report procedures and
  // criteria on the numbered session named (back on "Kernel" at the end; -100 and nothing
  // run when it cannot be had). The Access report's engine is not offered: -100.
  int32_t GetRepBySql(const std::string& BSQL, Variant& list, Variant& listName,
                      const Variant& crit, std::string& emsg, int32_t readonly_data) override;
  int32_t GetRepHtml(const Variant& crit, const std::string& OFunction, Variant& Ohtml,
                     std::string& emsg, int32_t readonly_data, float time_save,
                     int32_t num_report) override;
  int32_t GetRepBySqlAccess(int32_t regime, const Variant& listin, const Variant& listCrit,
                            Variant& listout, std::string& emsg, int32_t readonly_data) override;
  int32_t RunProcedure(const std::string& BSQL, const Variant& crit, int32_t session_num,
                       std::string& emsg, Variant& refresh_doc_list) override;
  int32_t RunCrit(const Variant& crit, int32_t rbn) override;
  // The value of criterion `name` stored on `session` (null: the current session); empty when
  // none is or the lookup fails (written into the protocol).
  std::string GetCriterionValue(const std::string& name, db::Session* session = nullptr);

  // Report jobs (kernel_report_jobs.cc): each Start operation queues a job through
  // PKG_MDB_REPORT on the client's session "Reports", taken for the call and released at its
  // end, and commits it there once the job function answered 0 or more (the job and its
  // audit row); the server's report job worker (server/report_jobs) runs it. -201 with emsg
  // the package's message when the function refuses; -100 after a failure.
  int32_t StartRepBySqlAccess(int32_t document_id, const Variant& listCrit,
                              std::string& emsg) override;
  int32_t StartRepByFile(int32_t document_id, const Variant& listCrit, std::string& emsg) override;
  int32_t StartRepByHTML(int32_t document_id, const Variant& listCrit, std::string& emsg) override;
  int32_t StartRepBySqlTable(int32_t document_id, const Variant& listCrit,
                             std::string& emsg) override;
  int32_t StartQueryBySqlTable(int32_t document_id, const Variant& listCrit,
                               std::string& emsg) override;
  // Report results and history (kernel_report_history.cc): the tables of a table report's
  // newest run, on "Kernel" (-201 after a failure); a stored report body by criteria and age
  // (the package's result, -1 when older than time_save hours, -100 after a failure); a body
  // saved into the history and committed on "Reports", which stays open (-201 after a failure
  // or for an unknown row with bytes to write); a client's query read-only on "Kernel" (the
  // row count, -100 after a failure).
  int32_t GetReportFromTable(int32_t rep_id, int32_t user_id, Variant& list) override;
  int32_t GetAccessFromTable(int32_t rep_id, int32_t user_id, Variant& listout,
                             std::string& emsg) override;
  int32_t GetHistoryReport(int32_t num_report, const Variant& crit, float time_save,
                           double& last_date, Variant& report, std::string& emsg) override;
  int32_t SaveHistoryReport(int32_t history_id, const Variant& info) override;
  int32_t GetSqlTable(const std::string& BSQL, Variant& list, Variant& lstname,
                      std::string& emsg) override;

  // The client is gone once its registration ended (or it never registered).
  bool ClientGone() const override;
  // The client's running statements, so that its DisconnectUser need not wait behind them.
  void CancelRunning() override;

  // The steps the kernel's operations share (kernel.cc, kernel_sessions.cc).

  // Whether the object holds a live registration: its session "Kernel" and an active entry
  // of the registry for its user. A registration that the registry ended (a disconnection
  // through another object, the dead-client sweep) has lost its sessions: the object lets go
  // of them.
  bool Registered();
  // Marks client activity (the registry's activity counter). The first step of nearly every
  // operation.
  void MarkActivity();
  // Writes a line into the client's protocol file, headed by FSid: the done line (and the
  // timing line) or, with `start`, the start line of a logged call. Nothing before
  // registration.
  void WriteUserProtocol(const std::string& text, bool start = false);
  // Makes session N the current session (-1: "Kernel"; otherwise "DocFormz<N>", opened on
  // first use), registers the user on it in DOCUMENTS and points the statements of tag 0 at
  // it. False (written into the protocol, SQL-error step run) when that fails.
  bool AcquireNumberedSession(int32_t N);
  // Session N without moving the current session: -1 gives "Kernel" once the session manager's
  // probe passes; another N its listed session after a connection check, or "Kernel" when it
  // is not listed. Null with `found` false when that fails.
  std::shared_ptr<db::Session> FindNumberedSession(int32_t N, bool& found);
  // Rolls back, logs off and hands back every listed session N (never -1); true when one was.
  bool FreeNumberedSession(int32_t N);
  // After a database error: when its text says the package state was lost, the session
  // manager refreshes the client's sessions and the user is registered again. Never throws.
  void HandleSqlError(const std::string& error_text) override;
  // Labels `session` for database monitoring with the action name `text`. Throws what the
  // database throws.
  void SetActionName(const std::string& text, db::Session& session);

  // Files and document locks (kernel_files.cc, kernel_locks.cc); the rows are server/archive's.
  // Other operations of the object call GetFileContent, UpdateFile and DeleteFile as steps:
  // each runs on the session its number names (below 0 the client's session "Kernel",
  // otherwise "DocFormz<N>", opened when absent, not moving the current session), writes
  // "Error during <operation> : <error>" into the client's protocol on failure and answers 0,
  // -202 (nothing found, not registered) or -201. UpdateFile (info [0] name, [1] description,
  // [2] kind) and DeleteFile commit the session "Kernel" whichever session ran them (a numbered
  // session keeps its change pending until the client commits it).
  int32_t GetFilesList(int32_t parent, int32_t rbn, Variant& list) override;
  int32_t GetFileContent(int32_t ID, int32_t rbn, Variant& content) override;
  int32_t InsertFile(int32_t parent, const Variant& info, int32_t& ID, int32_t rbn) override;
  int32_t UpdateFile(int32_t ID, const Variant& info, int32_t rbn) override;
  int32_t UpdateFileContent(int32_t ID, const Variant& info, int32_t rbn) override;
  int32_t DeleteFile(int32_t ID, int32_t rbn) override;
  int32_t UpdateDocKind(int32_t doc_id, int32_t dockind_id) override;
  int32_t GetQueryList(Variant& list, int32_t dockind_id) override;
  int32_t LockDocument(int32_t doc_id, int32_t doclist_id, std::string& status,
                       int32_t rbn) override;
  int32_t UnlockDocument(int32_t doc_id, int32_t doclist_id, int32_t rbn) override;
  int32_t LockCheckDocument(int32_t doc_id, int32_t doclist_id, std::string& status) override;

  // Messages (kernel_mail.cc); connected users and services (kernel_users.cc); the server
  // log and the program's own log file (kernel_protocols.cc).
  int32_t HasMail(int32_t& mailCnt) override;
  int32_t SubMail() override;
  int32_t GetWorkList(Variant& list) override;
  int32_t UpdateSettled(int32_t eventid, char settled) override;
  int32_t GetUsrList(Variant& list, Variant& listmem) override;
  int32_t GetUsrInfo(int32_t user_id, const std::string& ip, Variant& list) override;
  int32_t DropUser(const std::string& action) override;
  int32_t GetConnectionList(Variant& list) override;
  int32_t GetLog(std::string& logstr) override;
  int32_t NewProtocol() override;
  // Empty before registration and when the program's log file does not exist; throws (a
  // failed call) when it cannot be read.
  Variant GetProtokolMethod() override;
  // The session of number rbn, looked up directly: below 0 "Kernel", otherwise the session
  // manager's "DocFormz<rbn>", opened when absent (then neither listed, labelled nor
  // registered in DOCUMENTS). The current session does not move. Throws when there is none.
  std::shared_ptr<db::Session> SessionByRbn(int32_t rbn);
  // The current session: the numbered session last acquired, or "Kernel"; throws when a failed
  // switch left none.
  db::Session& CurrentSession();

 private:
  // The session manager; throws when the server has none.
  core::TOSCM& Sessions() const;
  // Registration's steps (kernel_registration.cc).
  void ClearPreRegistration();
  // Whether `digest` is the login digest of the contact's stored password with this
  // greeting's handshake, as the database answers it on a guard session of service conn_id.
  // Throws when no guard session can be had.
  bool PasswordMatches(int conn_id, int32_t ct_item_id, const std::string& digest);
  // Writes the registration's user_log row on a guard session of FSchemaID's service (only the
  // guard's role writes user_log): its ulog_id. Throws.
  int32_t WriteUserLogRow(const std::string& address);
  // Ends the registration this object made before, for a new one: its entry is logged off
  // with every session of it.
  void ReleaseOwnRegistration();
  // Makes the work state of a full registration on FSession: package wrappers, pools, session
  // list, statements.
  void PrepareRegisteredState();
  // Points the statements of tag 0 and the wrappers that follow the current session at it.
  void PointAtCurrent(const std::shared_ptr<db::Session>& session);
  // What the numbered sessions' steps need of the kernel (kernel_sessions.cc): a session taken
  // from the session manager is labelled with the registration's user_log row id.
  int32_t OwnerUserNum() const override { return FUserNum; }
  int32_t OwnerConnection() const override { return FSchemaID; }
  std::shared_ptr<db::Session> OwnerMainSession() const override { return FSession; }
  std::shared_ptr<db::Session> OwnerCurrentSession() const override { return documents_session_; }
  void FollowSession(const std::shared_ptr<db::Session>& session) override;
  void RegisterOnCurrentSession() override { RegisterInDocuments(); }
  void NumberedSessionTaken(db::Session& session) override;
  void WriteSessionLine(const std::string& text) override { WriteUserProtocol(text); }
  // DOCUMENTS.REGISTER_USER(FUserId, 1) at the current session.
  void RegisterInDocuments();
  // The package wrappers; they throw when the registration made none (the plug-in road).
  core::TDocumentsPackage& Documents();
  core::TPkgHierarchy& Hierarchy();
  // Forgets the sessions of a registration that ended.
  void ForgetSessions();

  // What both greetings do: remember who greets and which service the next registration
  // uses, hand out a challenge when `challenge` is set, wake the server's own session.
  // Answers `result`, or -201 (logged) when a step failed.
  int32_t Greet(const std::string& login, const std::string& tcp_ip, int32_t SchemaID,
                const std::string& BaseName, bool challenge, int32_t result,
                std::string& timestamp);

  // A vocabulary's id by name in any case; 0 when there is none. Throws what the database
  // throws.
  int32_t VocabId(const std::string& vocab_name);
  // function(get_vocab_id(vocab_name), key) into `found` (nothing when it finds none): 0, or
  // -59 after a failure (written into the protocol with the call).
  int32_t VocabLookup(const char* function, const std::string& vocab_name, const std::string& key,
                      std::optional<db::Value>& found);
  // Runs `query` and commits the session it ran on.
  static void RunAndCommit(db::Query& query);
  // The audit row of a vocabulary edit.
  void AuditVocabulary(const std::string& action, const std::string& vocab_name);
  // The protocol line of a failed vocabulary lookup.
  void LookupFailed(const std::string& error, const std::string& call);

  // The folder operations' failure line: `text` into the client's protocol, -1 as SID.
  void WriteFolderFailure(const std::string& text);
  // The document of event `eventid` into `document`: 0; -201 after a failure or for an unknown
  // event, written as "Error during <operation> : <error>".
  int32_t EventDocument(const char* operation, int32_t eventid, int32_t& document);
  // A folder operation that runs `query` and commits the session it ran on: 0; -201 after a
  // failure, written as "Error during <operation> : <error>"; -202 before registration.
  int32_t RunFolderStep(const char* operation, db::Query& query);
  // The same for shared steps (server/archive): `work` on the current session, which is
  // then committed.
  int32_t RunFolderWork(const char* operation, const std::function<void(db::Session&)>& work);
  // The same for a list: `query`'s rows into list, with `kinds` when given, their number
  // into `rows` when given.
  int32_t ListFolderStep(const char* operation, db::Query& query, Variant& list,
                         const std::vector<uint8_t>& kinds = {}, int32_t* rows = nullptr);
  // RunFolderStep of a statement on a document's place in a folder.
  int32_t RunPlacement(const char* operation, db::Query& query, int32_t doc_id,
                       int32_t folder_id);
  // A permission copy: runs `query` and commits its session, 0; -201 after a failure, written
  // straight into the protocol after `failure` (and the SQL-error step run when asked).
  int32_t RunPermissionCopy(db::Query& query, const char* failure, bool handle_sql_error);

  // A configuration lookup: `query`'s rows into list, 0; -201 after a failure, written into
  // the protocol after `failure`; -202 before registration.
  int32_t Lookup(db::Query& query, Variant& list, const char* failure);
  // A lookup shared with the resources object: its failure line goes into the protocol; its
  // status is the answer.
  int32_t SharedLookup(const resource_lookups::Answer& answer);
  // A lookup shared with the document forms object: the same for its answer.
  int32_t FormsLookup(const forms::LookupAnswer& answer);

  // Reads an update file into list: 0, -202 when the folder has no such file, -201 after a
  // failure (logged, and written into the protocol with `protocol`).
  int32_t Download(const std::string& directory, const std::string& file_name, Variant& list,
                   std::string& fname, bool protocol);

  // What server/forms' navigator and property lists need of the kernel, the allowed kinds
  // read on `kinds_session` (kernel_allowed_kinds.cc).
  forms::NavigatorSteps NavigatorSteps(db::Session& kinds_session);
  // The searches' shared steps (kernel_search.cc).
  // The error line of a search in the client's protocol: FSid, a blank, `format` with an
  // empty text and the error text.
  void SearchErrorLine(const char* format, const std::string& error);
  // A search step failed: the error line "Error during DocFSearch(...)", the SQL-error step;
  // answers -201.
  int32_t SearchFailed(const std::string& error);
  // The server log's line of a slot number past the pool's slots.
  static void SlotOverflowLine(int32_t slot);
  // The document search's new search in `slot` (steps that build, count, run and read the
  // statement); answers res and leaves endpos, Count and list as the search sets them.
  int32_t NewDocumentSearch(const SearchRequest& request, int32_t slot, bool release,
                            Variant& list, int32_t& endpos, int32_t& Count);
  // The value search's new search in `slot`.
  int32_t NewValueSearch(const ValueRequest& request, search::PooledStatement& slot,
                         bool close_after, Variant& list, int32_t& endpos, int32_t& lasttag,
                         int32_t& Count);
  // A value page; a failure is written into the protocol and reads as no more rows.
  int32_t ValuePage(db::Query& query, const ValueRequest& request, int32_t start, int32_t count,
                    Variant& list, int32_t& counted);
  // The calculation call stack's steps (kernel_calc_stack.cc). Points the wrapper at
  // `session`, which it keeps alive.
  void PointCalcStackAt(std::shared_ptr<db::Session> session);
  // Reads the stack's log of `level` into the outputs, writes an audit row per entry; answers
  // the number of failed calls and leaves the log's text in `text`.
  int32_t ReadCalcStackLog(int level, int32_t& return_code, Variant& refresh_doc_list,
                           std::string& text);
  // A line written through the registry's format, headed by FSid.
  void WriteFmtProtocol(const std::string& format, std::initializer_list<text::FormatArg> args);
  // The administrators' role: the only one granted system access (no permission check) and
  // the ending of other clients' sessions.
  static constexpr int32_t kAdministratorsRole = 847;
  // The registered user's role id as the login recorded it in the users registry (-1 once the
  // registration ended): never what a session answers, which client SQL may reach.
  int32_t UserRoleId();
  // An export's failure: FSession rolled back, the protocol line, the SQL-error step; -201.
  int32_t ExportFailed(const std::string& error);
  // What server/forms' exports need of the object: parameter objects on FSession, the
  // client's selection on the current session, PKG_XML_REPL and the start line.
  forms::ExportSteps ExportSteps();

  // The immediate reports' error line: FSid, a blank and `format` with the message.
  void ReportErrorLine(const std::string& format, const std::string& message);
  // The HTML report's step after a 0 result: the configured command that criterion CN names,
  // run in a folder of the call's own under REPORTS when FN and PN are both given, with stored
  // file FN written there as PN (a plain name); the folder goes when the command ended. The
  // criteria are read on "Kernel", where the report stored them.
  void ReportCommandStep();
  // Commits the session QSetTransaction points at; a failure becomes an error line.
  void CommitReportTransaction(const char* operation);

  // The Start operations' shared steps for the job kind `kind` (kernel_report_jobs.cc).
  int32_t StartReportJob(const ReportJobKind& kind, int32_t document_id, const Variant& listCrit,
                         std::string& emsg);
  // The report tables of GetReportFromTable (`all_columns`) and GetAccessFromTable.
  int32_t ReportTables(int32_t rep_id, int32_t user_id, bool all_columns, Variant& list);

  // The text the client hashes its password with; empty when no greeting is pending.
  std::string FHandshake;
  std::string FLogin;     // login given at the greeting
  std::string FAddress;   // client address given at the greeting
  int32_t FSid = 0;       // SID of the session the statements use now; heads protocol lines
  int32_t FUserId = -1;   // the user's contact id
  int32_t FUserNum = -1;  // the client's entry in the users registry
  // FUserNum, for what runs on other threads beside the object's call (CancelRunning, the
  // keep-alive).
  std::atomic<int32_t> shared_user_num_{-1};
  int32_t FStatusReceived = 0;
  int32_t FStatusCreated = 0;
  // The calculation call stack that status changes hand to DOCUMENTS; 0 for none.
  int32_t CallStack = 0;
  core::TUsers* FUsrMgr;
  // The client's session "Kernel" (the session manager's); null until registration.
  std::shared_ptr<db::Session> FSession;
  int32_t FSchemaID = 0;  // connection id of the database service
  // The service named at the greeting (id, or description when the id is -1); it becomes
  // FSchemaID only when a registration on it goes ahead.
  int32_t FGreetingSchemaID = 0;
  std::string FBaseName;
  // The current session, at which pkgDocuments points (pkgDocuments is null before a full
  // registration).
  std::shared_ptr<db::Session> documents_session_;
  // The package wrappers of a full registration. pkgDocuments, pkgXml, pkgValues and
  // pkgResources follow the current session; the others stay on FSession.
  std::unique_ptr<core::TPkgHierarchy> pkgHierarchy;
  std::unique_ptr<core::TDocumentsPackage> pkgDocuments;
  std::unique_ptr<core::TResourcesPkg> pkgResources;
  std::unique_ptr<core::TPkgXml> pkgXml;
  std::unique_ptr<core::TPkgValues> pkgValues;
  std::unique_ptr<core::TPkgProperties> pkgProperties;
  std::unique_ptr<core::TPkgXmlRepl> pkgXmlRepl;
  std::unique_ptr<core::TTypesCriteries> pkgTypesCriteries;
  std::unique_ptr<core::TPkgMdbReport> pkgMdbReport;
  std::unique_ptr<core::TSendMsg> pkgSendMsg;
  std::unique_ptr<db::Query> AnalyticsQuery;  // the analytics' work statement
  int32_t FSessionCounter = 0;                // last numbered session handed out
  std::optional<core::NumberedSessions> SessionList;  // made by a full registration
  search::StatementPool SearchPool;  // 21 statements of tag 1000
  search::StatementPool ValuePool;  // 21 statements of tag 1100
  // Registered through the plug-in road: the session "Kernel" is the client's, not this
  // object's, and the object made no entry of its own.
  bool shares_registration_ = false;
  // The object's place among its contact's live objects (core::ContactObjectPlace) since its
  // first registration, held until the object goes.
  call::ObjectPlace object_place_;
  // The calculation call stack's wrapper: made by command 1 of DocFCalcStackManage, gone
  // after command 3; with the session it points at.
  std::unique_ptr<core::TDocfCalcCallStackCover> pkgDocfCalcCallStackCover;
  std::shared_ptr<db::Session> calc_stack_session_;
  KernelStatements statements_;
  // Its failures go into the client's protocol.
  provider::GenericProvider provider_;
};

}  // namespace talvex::kernel
