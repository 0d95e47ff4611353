#pragma once
// TDocFormz: the document forms object, one per client (a new one for each "CreateInstance"
// of DocFormzFactory). The client binds it to its registration with RegisterUser; from then on
// it works on the client's "Kernel" session (its main session) and on numbered sessions
// "DocFormz<N>" it shares by name with the client's kernel object.
//
// The session its statements and the wrappers DOCUMENTS, PKG_XML, PKG_VALUES and RESOURCES_PKG
// point at is its current session: the main session after registration and after every
// operation that takes a session number, the new numbered session after DocFGetNumSession.
// PKG_PROPERTIES, PKG_XML_REPL and the search pools stay on the main session.
//
// Threads: the broker runs one call at a time per object, so the fields need no lock.
// Operations not offered yet fail the client's call with NO_IMPLEMENT. The operations offered
// answer -202 (or do nothing, those without a status) before registration; their protocol
// lines carry -1 ("0-1") where the kernel's carry the SID.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/text/format.h"
#include "server/core/sessions/numbered_sessions.h"
#include "server/docformz/docformz_statements.h"
#include "server/docformz/registration_mark.h"
#include "server/registration/registered_object.h"
#include "server/remote/docformz_interface.h"
#include "server/search/statement_pool.h"

namespace talvex::db {
class Query;
class Session;
}

namespace talvex::core {
class TDocfCalcCallStackCover;
class TDocumentsPackage;
class TPkgProperties;
class TPkgValues;
class TPkgXml;
class TPkgXmlRepl;
class TResourcesPkg;
}

namespace talvex::forms {
struct ExportSteps;
struct NavigatorSteps;
struct StagedTexts;
}
namespace talvex::docformz {

class TDocFormz final : public registration::RegisteredObject<remote::IDocFormz>,
                        private core::NumberedSessionOwner {
 public:
  TDocFormz();
  // Frees the wrappers and the numbered sessions it listed and, unless Light is above 0, the
  // client's "Kernel" session. Never throws.
  ~TDocFormz() override;

  // The keep-alive, and a look at the client's sessions with reconnection (the session
  // manager's KeepAliveCheck: none is waited for). Runs beside the object's other calls.
  int32_t UserNotification() override;
  // Light decides only what destruction does; a read answers 0.
  int32_t Get_Light() override { return 0; }
  void Set_Light(int32_t value) override { FLight = value; }

  // Transactions and numbered sessions (docformz_transactions.cc). Commit and Rollback act on
  // the main session, so on the pending work of all the client's objects; CommitSession,
  // SavePoint and RollBackTo on the session of a number (the main one for -1 and for numbers
  // this object does not hold). Savepoint names must be identifiers.
  void Commit() override;
  void Rollback() override;
  int32_t SavePoint(const std::string& POINT_ZONE, int32_t session_num) override;
  int32_t RollBackTo(const std::string& POINT_ZONE, int32_t session_num) override;
  // Opens the next numbered session and makes it current; -100 when it cannot be taken (its
  // number is used up all the same).
  int32_t DocFGetNumSession() override;
  // Releases a numbered session; the object goes back to the main session when it was current.
  int32_t DocFFreeNumSession(int32_t Num) override;
  void CommitSession(int32_t Num) override;

  // The values of one property at a time, on the current session (docformz_values.cc).
  // Modifications commit that session when they succeed and roll it back when they fail.
  int32_t DocFGetValueList(int32_t document_id, int32_t docprop_id, int32_t value_repeat,
                           Variant& list, int32_t& docprop_kind) override;
  // Reserved: answers 0 and changes nothing.
  int32_t DocFInsertValue(int32_t document_id, int32_t docprop_id, const std::string& value,
                          int32_t multi) override;
  int32_t DocFUpdateValueList(int32_t document_id, int32_t docprop_id, int32_t value_repeat,
                              const Variant& list) override;
  int32_t DocFUpdateRefValuesList(int32_t document_id, int32_t docprop_id, int32_t value_repeat,
                                  const Variant& list) override;
  int32_t DocFDeleteValues(int32_t document_id, int32_t docprop_id, int32_t value_repeat) override;
  int32_t DocFDeleteCalcValues(int32_t document_id, int32_t value_repeat) override;

  // Whole documents through PKG_VALUES on the session named, back on the main session at the
  // end (docformz_document_values.cc): the values of a list of properties (references a page
  // of 500 at a time), and a save with its modification protocol lines, committed before and
  // after the package's call.
  int32_t DocFGetValuesListUnion(const Variant& idlist, Variant& list, int32_t session_num,
                                 int32_t fetch_time) override;
  int32_t DocFUpdateValueAll(int32_t value_repeat, const Variant& list, int32_t& newid_doc,
                             int32_t session_num) override;

  // Statuses of a kind and its tree (docformz_kind_events.cc), on the current session; the
  // changes commit it and write their audit rows on the main session.
  int32_t DocPInsertEvent(int32_t type_id, int32_t event_id) override;
  int32_t DocPDeleteEvent(int32_t type_id, int32_t event_id) override;
  int32_t DocPInsertBasicEvents(int32_t dockind_id) override;
  int32_t DocPGetProtectedList(int32_t type_id, Variant& list) override;
  int32_t DocPUpdateProtected(int32_t type_id, int32_t event_id, int32_t protect_event) override;
  // PKG_PROPERTIES.REBUILD_TREE's answer; nothing committed.
  int32_t RebuldTree(int32_t dockind_id) override;

  // Properties one at a time (docformz_properties.cc), on the current session, each change
  // committed there. The single-property inputs travel uncompressed.
  int32_t DocPGetPropertiesList(int32_t type_id, Variant& list) override;
  int32_t DocPInsertProperty(int32_t type_id, const Variant& list, int32_t& prop_id,
                             int32_t& show_order, std::string& prop_nameVar,
                             std::string& errmess) override;
  int32_t DocPUpdateProperty(int32_t prop_id, int32_t type_id, const Variant& list,
                             std::string& errmess) override;
  int32_t DocPDeleteProperty(int32_t prop_id, int32_t type_id, std::string& emsg) override;
  int32_t DocPExchangeKinds(int32_t doc_id1, int32_t doc_id2) override;
  // A whole edited property list (docformz_property_save.cc): deletions, display orders,
  // inserts and updates, then the per-status settings, each step through the operation above
  // with its own commit; the first negative status ends it, and what was committed stays.
  void DocPInsertProperties(int32_t type_id, const Variant& info, const Variant& info_del,
                            std::string& errmess, int32_t& res) override;

  // Per-status settings (docformz_prop_events.cc): through PKG_PROPERTIES on the main session,
  // committed whatever it answers; or row by row on the current session, each row committed.
  void DocPInsertPropEvents(const Variant& info, int32_t& res, std::string& emsg) override;
  int32_t DocFGetPropEventStatus(int32_t docprop_id, int32_t dockind_id,
                                 const Variant& docprop_runscript, Variant& list) override;
  int32_t DocFSetPropEventStatus(const Variant& list, const Variant& list_del,
                                 const Variant& list_update) override;

  // The display-name rule (docformz_display_names.cc). Its deletion and its save both work on
  // the main session: the deletion waits there for the next commit, which a save makes.
  int32_t DocPGetDisplayInfo(int32_t dockind_id, Variant& list) override;
  int32_t DocPInsertDisplayInfo(int32_t dockind_id, const Variant& list) override;
  int32_t DocPDeleteDisplayInfo(int32_t dockind_id) override;

  // Measurement units (docformz_units.cc), on the current session. DocPGetMUid adds a unit it
  // does not find and leaves it for the next commit.
  int32_t DocPGetMUList(int32_t pattern, Variant& list) override;
  int32_t DocPGetMUid(int32_t pattern, const std::string& mu_name, int32_t& mu_id) override;
  int32_t DocPGetMU(int32_t pattern, int32_t mu_id, std::string& mu_name) override;
  int32_t DocFGetMUAllList(int32_t ID, Variant& list) override;

  // A kind for the flow-chart editor and the kinds that may refer to it (docformz_kind_info.cc).
  int32_t DocCGetKindInfo(int32_t dockind_id, std::string& DockindName,
                          std::string& DockindNameVar) override;
  int32_t DocCGetPropertiesList(int32_t dockind_id, Variant& list) override;
  int32_t DocPGetRefKindList(int32_t dockind_id, Variant& list) override;

  // The schema and the client's own SQL (docformz_schema_lookups.cc), on the current session.
  // DocPTestSQL runs any text and leaves what it did open; the (id, text) queries run read-only.
  int32_t DocPGetAllTablesList(Variant& list) override;
  int32_t DocPGetVocabsList(Variant& list) override;
  int32_t DocPGetTableFieldsList(const std::string& table_name, Variant& list) override;
  int32_t DocPGetFunctionList(Variant& list) override;
  int32_t DocPTestSQL(const std::string& SQL, std::string& err_str) override;
  int32_t DocPGetSQLdata(const std::string& SQL_string, Variant& list) override;
  int32_t DocPGetSqlView(const std::string& SQL_string, int32_t ID, Variant& list) override;

  // Searches. The request translated here and finished by DOCUMENTS, and the criteria text
  // (docformz_search_xml.cc); the statements PKG_XML builds from the client's filters, read a
  // page at a time from the pools' cursors, which stay open across commits and rollbacks
  // (docformz_search.cc). Slot numbers outside the pools answer -1000.
  int32_t DocFSearchXML(const std::string& xml_query, Variant& list) override;
  int32_t DocIsearch(int32_t dockind_id, int32_t critCount, const std::string& condition,
                     Variant& list) override;
  int32_t DocFSearchXmlFetch(const std::string& xml_typefilter, int32_t startpos,
                             int32_t fetchcount, int32_t querytag, const Variant& orderby,
                             int32_t IsSearch, Variant& list, int32_t& endpos, int32_t& lasttag,
                             const Variant& ID_List_Variant, const std::string& xml_userfilter,
                             const std::string& doc_like, int32_t& Count, int32_t rbn,
                             int32_t kind_id) override;
  int32_t DocFSearchXMLValueFetch(const std::string& xml_typefilter, int32_t startpos,
                                  int32_t fetchcount, int32_t querytag, const Variant& orderby,
                                  int32_t IsSearch, Variant& list, int32_t& endpos,
                                  int32_t& lasttag, int32_t NumOfCol, const std::string& ColNames,
                                  const std::string& xml_userfilter, const std::string& doc_like,
                                  const Variant& ColType, const Variant& ColName,
                                  int32_t& Count) override;
  int32_t DocFGetSqlFromXml(const std::string& XMLText, std::string& Select_statement,
                            std::string& SQLText) override;
  // The analytic query is made and freed within each call.
  int32_t DocFSearchXMLValueAnalitics(const std::string& XmlQuery, Variant& listName,
                                      int32_t& Count, Variant& list) override;

  // The calculation call stack (docformz_calc_stack.cc). Command 1 of DocFCalcStackManage opens
  // a stack on the session it names, where it lives until command 3; a second command 1 while
  // one is open fails. Functions are added by name as bound values; RUN decides what runs.
  int32_t DocFCalcStackManage(int32_t command, std::string& responce, int32_t& return_code,
                              Variant& refresh_doc_list, int32_t session_num) override;
  int32_t DocFCalcStackAdd(const std::string& function_name, int32_t document_id,
                           int32_t docprop_id) override;
  int32_t DocFCalcGetFunctionList(int32_t dockind_id, Variant& list) override;
  int32_t DocfCalcView(int32_t document_id, int32_t prop_id, int32_t Level,
                       Variant& list) override;

  // Statuses (docformz_document_status.cc), on the current session but DocFSetStatus, which
  // works on the session named and ends on the main one; nothing is committed.
  int32_t DocFSetStatus(int32_t document_id, int32_t doceventkind_id, std::string& err,
                        int32_t top_document_id, char DoRun, int32_t session_num) override;
  int32_t DocFGetStatus(int32_t document_id, int32_t& status_id) override;
  // The status alone; a failure of the package fails the call.
  int32_t GetStatusFromPack(int32_t document_id) override;
  int32_t DocFGetLastStatusEvent(int32_t document_id, int32_t& laststatus_id, int32_t& event_id,
                                 double& event_date) override;
  int32_t DocFGetStatusList(int32_t document_id, int32_t dockind_id, int32_t current_status_id,
                            Variant& list) override;
  int32_t DocFGetModifiedDocumentsList(const Variant& doc_list, Variant& doc_info) override;

  // Documents (docformz_documents.cc): creation on the session named (left for the client's
  // commit), the link to the ordinary document, deletion, the card and the history.
  int32_t DocFInsertDocument(int32_t dockind_id, int32_t& document_id,
                             int32_t session_num) override;
  int32_t DocFGetDocumentID(int32_t doc_parent, int32_t& doc_id, int32_t& dockind_id) override;
  int32_t DocFUpdateDocument(int32_t doc_id, int32_t doc_parent) override;
  // The list form binds the ids as one integer array; both forms commit the session that did
  // the work.
  int32_t DocFDeleteDocument(int32_t document_id, const Variant& document_id_list,
                             char immediate) override;
  int32_t DocFGetDocumentInfo(int32_t document_id, int32_t& dockind_id, std::string& document_name,
                              std::string& dockind_namevar, std::string& dockind_name,
                              int32_t& current_status, Variant& status_list,
                              int32_t& document_locked, int32_t& document_eventid,
                              double& document_eventdate, int32_t session_num) override;
  int32_t DocFGetHistory(int32_t document_id, Variant& list) override;
  // The navigator and the property lists (docformz_navigator.cc), on server/forms' steps.
  // DocFGetNavList builds on the session named and always ends on the main one; the others
  // read on the current session.
  int32_t DocFGetPropertiesList(int32_t type_id, int32_t document_id, Variant& list) override;
  int32_t DocFGetPropertiesListRes(int32_t type_id, int32_t document_id,
                                   const std::string& res_namevar, Variant& list) override;
  int32_t DocFGetNavList(int32_t document_id, int32_t dockind_id, Variant& list,
                         int32_t session_number) override;
  int32_t DocFGetRefDocKinds(int32_t docprop_id, Variant& list) override;
  int32_t DocFBrGetDocumentsList(int32_t dockind_id, Variant& list) override;
  // The browser's display values (docformz_value_views.cc) on the current session: 500
  // documents to a statement, or sorted through the kind's view "v_docf_" + VDOC; -201 after a
  // failure (a list cell that is no integer included).
  int32_t DocFGetValuesViewList(int32_t dockind_id, const Variant& row_list,
                                const Variant& doc_list, Variant& values_list) override;
  int32_t DocFGetSortedValuesViewList(int32_t dockind_id, const Variant& row_list,
                                      const Variant& doc_list, Variant& values_list,
                                      int32_t VDOC, int32_t Col, int32_t SortType,
                                      char desc) override;
  // Permissions and status transfers of document kinds (docformz_permissions.cc), on the
  // current session, for the role the client names. The changes commit the current session,
  // and the main one too when it differs; a permission outside 0 to 255 answers -201 before
  // any database call. A failed transfer update leaves what it did pending.
  int32_t DocFPermGetSimpleStructure(int32_t dockind_id, Variant& properties, Variant& statuses,
                                     int32_t& null_status_id) override;
  int32_t DocFPermGetPermissions(int32_t dockind_id, int32_t userrole_id, Variant& doc_perms,
                                 Variant& prop_perms) override;
  int32_t DocFPermSetPermissions(int32_t dockind_id, int32_t doceventkind_id,
                                 const Variant& docprop_id, int32_t userrole_id,
                                 int32_t permission) override;
  int32_t DocFPermGetRolesList(int32_t dockind_id, Variant& roles_id) override;
  int32_t DocFPermDeleteForRole(int32_t dockind_id, int32_t userrole_id) override;
  int32_t DocFPermCanCreate(int32_t dockind_id, int32_t& cancreate) override;
  int32_t DocPGetPermTransferList(int32_t dockind_id, int32_t userrole_id, int32_t status_id,
                                  Variant& list) override;
  int32_t DocPUpdatePermTransfer(int32_t dockind_id, int32_t userrole_id, int32_t status_id,
                                 const Variant& to_status_list) override;
  int32_t CopyPermissions(int32_t source_role_id, int32_t target_role_id,
                          int32_t dockind_id) override;
  // XML exchange (docformz_xml_*.cc), on server/forms' steps; texts travel as transport
  // tables. Imports stage their texts, run the loaders and delete the staging rows on the main
  // session, committing it after each staging and each deletion; a failed import deletes its
  // staging rows too. Exports make their parameter objects and run PKG_XML_REPL on the main
  // session (rolled back when they fail) and run the client's selection read-only on the
  // current session. LoadXML and LoadLastXML put the whole object back on the main session.
  int32_t DocFXMLImport(const Variant& Root, const Variant& VocabXML, const Variant& DocKindXML,
                        const Variant& DataXML, int32_t JobNum) override;
  // Code 8 and other codes that select no text answer -201 and run nothing.
  int32_t DocFStartManualLoaderXML(const Variant& Root, const Variant& CLOB1,
                                   const Variant& CLOB2, const Variant& CLOB3, int32_t conditions,
                                   int32_t Job_num) override;
  int32_t DocFStartManualParserXML(const Variant& Doc_type, const Variant& Filtr, int32_t SELDOCID,
                                   const Variant& SELECTSTR, Variant& CLOB1, Variant& CLOB2,
                                   Variant& CLOB3, int32_t path, int32_t conditions,
                                   const Variant& Chk_list, int32_t Job_num) override;
  int32_t DocFDataXMLExport(int32_t docid, const Variant& DocIDSelect, const Variant& PropList,
                            int32_t JobNum, const Variant& PropVar, Variant& DataXML) override;
  int32_t DocFDocKindXMLExport(const Variant& dockind, const Variant& DocKindList,
                               int32_t JobNum, Variant& DocKindXML, Variant& VocabXML) override;
  int32_t LoadXML(Variant& CLOB1, Variant& CLOB2, Variant& CLOB3) override;
  // Del_List goes back empty; the replication wrapper lives for the call.
  int32_t LoadLastXML(double DATE, Variant& CLProp, Variant& CLVoc, Variant& Del_List) override;
  // The protocols of a job and of an XML exchange, on the current session.
  int32_t DocFGetJobStatistic(int32_t JobID, Variant& list) override;
  int32_t DocFGetXMLStatistic(const Variant& XML_PATH, int32_t XML_MODE, Variant& list) override;

  // A load test that changes nothing: at most kMethod1Rows rows of listin (more answer -201).
  int32_t Method1(const Variant& listin, Variant& listout) override;
  static constexpr int32_t kMethod1Rows = 16;

 private:
  // The pools, SessionList, the wrappers and statements on the main session, and
  // the user registered in DOCUMENTS.
  void Registering() override;
  // The client's "Kernel" session and connection id, as the registration holds them (null
  // once the registration ended).
  const std::shared_ptr<db::Session>& MainSession() const { return registration_.session(); }
  int32_t FIDConnection() const { return registration_.connection_id(); }
  // Whether the registration holds; a registration that ended lets the numbered sessions go.
  bool Registered();

  // The session steps (docformz_sessions.cc). Acquire makes session N current (false, written
  // and handled, when it cannot); Find gives session N for one call without switching (the
  // main one for -1 and unknown numbers; null with found false when that fails, written);
  // Free releases N (never -1).
  bool AcquireNumberedSession(int32_t N);
  std::shared_ptr<db::Session> FindNumberedSession(int32_t N, bool& found);
  bool FreeNumberedSession(int32_t N);
  // After a database error: when its text says the package state was lost, the session
  // manager refreshes the client's sessions and the user is registered again on the current
  // session. Never throws.
  void HandleSqlError(const std::string& error_text) override;
  // Labels `session` with module "QOR" and the action `text`. Throws what the database throws.
  void SetActionName(const std::string& text, db::Session& session);
  // The current session; throws when the object is not registered.
  db::Session& CurrentSession();
  // A line into the client's protocol: the done line (with its timing line) or, with `start`,
  // the start line of a logged call; headed -1.
  void WriteUserProtocol(const std::string& text, bool start = false);
  // A line formatted by the users registry ("%d" and the like), mark ' '.
  void WriteFmtProtocol(const std::string& format, std::initializer_list<text::FormatArg> args);

  // What the numbered sessions' steps need of the object.
  int32_t OwnerUserNum() const override { return registration_.user_num(); }
  int32_t OwnerConnection() const override { return FIDConnection(); }
  std::shared_ptr<db::Session> OwnerMainSession() const override { return MainSession(); }
  std::shared_ptr<db::Session> OwnerCurrentSession() const override;
  void FollowSession(const std::shared_ptr<db::Session>& session) override;
  // Registers the user on the current session, unless the registration is known to stand there.
  void RegisterOnCurrentSession() override;
  void WriteSessionLine(const std::string& text) override { WriteUserProtocol(text); }

  // The values' steps (docformz_values.cc). The property's kind and calculation script part
  // into `kind` and `script`; false when there is no such property.
  bool PropertyKind(int32_t docprop_id, int32_t& kind, std::string& script);
  // Deletes a property's values of one repeat (its direct references for a reference or back
  // reference) on the current session, committing it when `commit`: 0, or -201 (written with
  // its "773." line and handled).
  int32_t DeleteValues(int32_t document_id, int32_t docprop_id, int32_t value_repeat, bool commit);
  // Rolls the current session back after a failed modification; a failure there is left to
  // the client's next rollback.
  void RollbackCurrent();

  // The kind design operations' shape (docformz_operation.cc). What a failure does besides
  // answering -201, as the operation's row of its failure table names it.
  struct Failure {
    std::string message;           // the protocol line: the message, then the error text
    bool rollback = false;         // the current session rolled back first
    bool server_log = false;       // the same line into the server log, mark '?'
    bool handle = false;           // HandleSqlError after the line
    std::string* error = nullptr;  // receives the error text (errmess, emsg)
    bool plain = false;            // a plain protocol line (mark ' ') in place of a done line
  };
  // The failure whose plain line is "Error during <format of args> : <error>", followed by
  // HandleSqlError.
  static Failure ErrorDuring(std::string_view format, std::initializer_list<text::FormatArg> args);
  // -202 before registration; otherwise `body`'s status, or -201 after `failure`'s steps.
  int32_t Operation(const Failure& failure, const std::function<int32_t()>& body);
  // An audit row of the client on the main session (document -1), the kind as its object.
  void Audit(const std::string& action, int32_t type_id);
  // A lookup shared with the kernel: its failure line into the protocol, its status.
  int32_t SharedLookup(const forms::LookupAnswer& answer);
  // The calculation stack's log of `level` (docformz_calc_stack.cc) into the outputs: the
  // failed count; the log's text into `text`.
  int32_t ReadCalcStackLog(int level, int32_t& return_code, Variant& refresh_doc_list,
                           std::string& text);
  // Forgets the calculation stack (its wrapper and session) without touching the database.
  void DropCalcStack();

  // Commits the current session and, when it is another, the main one (docformz_permissions.cc).
  void CommitCurrentAndMain();
  // What server/forms' navigator and property lists need of the object: its statements,
  // DOCUMENTS and protocol, with a reference's kinds read on the current session.
  forms::NavigatorSteps NavigatorSteps();
  // Makes the kind's view "v_docf_" + type_id anew from its committed properties, on a guard
  // session of the client's service that commits at once: no client's transaction holds the
  // view's exclusive lock. Throws as OnGuardSession does.
  void RemakeKindView(int32_t type_id);
  // The XML exchange's steps (docformz_xml_*.cc). What server/forms' exports need of the
  // object: parameter objects on the main session, the client's selection on the current one.
  forms::ExportSteps ExportSteps();
  // An export's failure: the main session rolled back, the "791." line, HandleSqlError; -201.
  int32_t ExportFailed(const std::string& error);
  // Deletes the staging rows of `staged` on the main session, each deletion committed.
  void DeleteStagedTexts(const forms::StagedTexts& staged);
  // An import's failure: its staging rows deleted, then the "802." line; -201.
  int32_t ImportFailed(const forms::StagedTexts& staged, const std::string& error);
  // The search steps (docformz_search.cc).
  struct SearchFilters {
    const std::string& xml_typefilter;
    const std::string& xml_userfilter;
    std::string text;   // appended to the conditions
    std::string order;  // the ORDER BY list, empty for none
  };
  // Counts the hits (into Count; the count's session labelled as searching when `label`)
  // and, when there are any, builds the statement of `query_mode` into `sql`; false after a
  // package's message, written to the protocol.
  bool BuildSearchStatement(const SearchFilters& filters, double query_mode, bool label,
                            std::string& sql, int32_t& Count);
  // A search's failure: its protocol line, HandleSqlError, -201.
  int32_t SearchFailed(const std::string& error);
  // The server log's line of a slot number past the pool.
  static void SlotOverflowLine(int32_t slot);
  // One value page; a failure inside it is written and answers -202.
  int32_t ValuePage(db::Query& query, const std::vector<uint8_t>& kinds,
                    const std::vector<std::string>& names, int32_t start, int32_t count,
                    Variant& list);

  int32_t FLight = 0;
  int32_t SessionCount = 0;  // last numbered session handed out
  std::optional<core::NumberedSessions> SessionList;  // made anew by each registration
  // The current session when it is a numbered one; null while the main session is current.
  std::shared_ptr<db::Session> numbered_current_;
  // Where the user's registration in DOCUMENTS stands; the card's reads keep it standing.
  RegistrationMark documents_registration_;
  std::unique_ptr<core::TDocumentsPackage> DocumentsPkg;
  std::unique_ptr<core::TPkgValues> PkgValues;
  std::unique_ptr<core::TPkgXml> PkgXml;
  std::unique_ptr<core::TPkgProperties> PkgProperties;
  std::unique_ptr<core::TPkgXmlRepl> PkgXmlRepl;
  std::unique_ptr<core::TResourcesPkg> ResourcesPkg;
  // The session of each document search cursor, held while the cursor may use it (a numbered
  // session another object releases stays a valid object); before the pools, so that it goes
  // after them.
  std::array<std::shared_ptr<db::Session>, 11> fetch_sessions_;
  // The calculation call stack: the wrapper while a stack is open, on the session it was
  // opened on (kept alive with it); CallStack its id (kept after the stack is closed).
  std::unique_ptr<core::TDocfCalcCallStackCover> pkgDocfCalcCallStackCover;
  std::shared_ptr<db::Session> calc_stack_session_;
  int32_t CallStack = 0;
  search::StatementPool XmlFetchPool;       // 11 statements of tag 1000
  search::StatementPool XmlValueFetchPool;  // 11 statements of tag 1100
  DocFormzStatements statements_;
};

}  // namespace talvex::docformz
