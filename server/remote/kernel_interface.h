#pragma once
// IKernel: the interface of the kernel object, the first remote object every client creates
// (greeting and login, registration and keep-alive, transactions and numbered sessions,
// vocabularies, files and document locks, formalized documents, search, reports, connected
// users and protocols). Dual, on IAppServer.
//
// One method per operation, in the interface's order (its wire form is the table of
// kernel_interface.cc). Every method fails with NotImplemented (the client gets NO_IMPLEMENT)
// until the kernel object overrides it.
#include <cstdint>
#include <string>

#include "platform/orb/app_server.h"
#include "platform/orb/operation.h"
#include "platform/variant/variant.h"

namespace talvex::remote {

inline constexpr char kKernelIid[] = "C7585411-A5B2-11D4-A930-00104B4C0819";
inline constexpr char kKernelRepositoryId[] = "IDL:TalvexServer/IKernel:1.0";

class IKernel : public orb::IAppServer {
 public:
  // Ends the transaction: commits the client's session.
  virtual void Commit();
  // Rolls the client's transaction back.
  virtual void Rollback();
  // Greeting before registration: key exchange and version checks, database service chosen by
  // SchemaID or BaseName. Returns result.
  virtual int32_t WellcomeNN(const std::string& login, const std::string& tcp_ip,
                             const std::string& version, std::string& timestamp, int32_t SchemaID,
                             int32_t vc, const std::string& BaseName);
  // Registers the user to work with the system. Returns result.
  virtual int32_t RegisterUser(const std::string& login, const std::string& password,
                               const std::string& tcp_ip, const std::string& version,
                               int32_t checkuser, Variant& info, int32_t vc, int32_t& SchemaID,
                               const std::string& winuser, const std::string& windomain);
  // Disconnects the user.
  virtual void DisconnectUser();
  // Keep-alive notification from the client. Returns result.
  // Runs beside a call under way on the object (RunsBeside): safe from any thread meanwhile.
  virtual int32_t UserNotification();
  // Tells whether the user has mail (count in mailCnt). Returns result.
  virtual int32_t HasMail(int32_t& mailCnt);
  // Lowers the user's unread-mail counter by one. Returns result.
  virtual int32_t SubMail();
  // Returns the server log file as a byte array. Returns OleParam.
  virtual Variant GetProtokolMethod();
  // Moves the server log to a numbered archive file under LOG. Returns RCode.
  virtual int32_t NewProtocol();
  // Reads the value tree of a vocabulary. Returns res.
  virtual int32_t vocGetValue(Variant& list, const std::string& VocabName, const std::string& SQL,
                              int32_t Level, int32_t StartParent, char StartParentByCode,
                              const std::string& EndSql);
  // Adds an entry to a vocabulary's value tree. Returns res.
  virtual int32_t vocInsertValue(const std::string& vocab_name, int32_t parent, int32_t& code,
                                 int32_t& value_id);
  // Modifies an entry of a vocabulary's value tree. Returns res.
  virtual int32_t vocUpdateValue(const std::string& vocab_name, const Variant& code,
                                 int32_t value_id, int32_t parent, int32_t value_access_type,
                                 const std::string& name, const std::string& value);
  // Deletes an entry from a vocabulary. Returns res.
  virtual int32_t vocDeleteValue(const std::string& vocab_name, int32_t value_id);
  // Swaps two codes in a vocabulary. Returns res.
  virtual int32_t vocExchangeValue(const std::string& vocab_name, int32_t code1, int32_t code2);
  // Adds or updates a vocabulary value with its data (update and identification regimes). Returns
  // RCode.
  virtual int32_t vocInsertValueData(const std::string& vocab_name, int32_t parent, int32_t code,
                                     const std::string& value, const std::string& value_name,
                                     int32_t regime_update, int32_t regime_ident);
  // Empties a vocabulary. Returns RCode.
  virtual int32_t vocEmpty(const std::string& vocab_name);
  // Value id by code, name or value, by regime. Returns RCode.
  virtual int32_t vocGetValueId(int32_t regime, const std::string& vocab_name,
                                const std::string& getcode);
  // Ids and values of linked vocabularies for an element of the first vocabulary. Returns res.
  virtual int32_t voclnkGetValues(const std::string& vocab0_name, const std::string& vocab1_name,
                                  int32_t vocab0_ID, Variant& list);
  // Reserved.
  virtual void voclnkInsertValue();
  // Sets the linked values of an element of the first vocabulary. Returns res.
  virtual int32_t voclnkSetValues(const std::string& vocab0_name, const std::string& vocab1_name,
                                  int32_t vocab0_ID, const Variant& list);
  // Lists the connected users. Returns res.
  virtual int32_t GetUsrList(Variant& list, Variant& listmem);
  // Information on one connected user. Returns res.
  virtual int32_t GetUsrInfo(int32_t user_id, const std::string& ip, Variant& list);
  // Removes a user from the list. Returns res.
  virtual int32_t DropUser(const std::string& action);
  // Returns the server log as text. Returns res.
  virtual int32_t GetLog(std::string& logstr);
  // Registers an already known user without a password (user id, user number, connection). Returns
  // RCode.
  virtual int32_t RegisterUserL(int32_t userid, int32_t usernum, int32_t IDConnection);
  // Vocabulary value by code, with the path from the top if asked. Returns res.
  virtual int32_t vocGetDisplayValue(const std::string& vocab_name, int32_t code, int32_t show_tree,
                                     std::string& display);
  // Name by code in a vocabulary. Returns result.
  virtual int32_t vocGetNameByCode(const std::string& vocab_name, const std::string& get_code,
                                   std::string& name_value);
  // Lists the configured database services. Returns RCode.
  virtual int32_t GetConnectionList(Variant& list);
  // Tests the database service with the given id. Returns RCode.
  virtual int32_t CheckSchemaID(int32_t ID);
  // Vocabulary value by code through a binary mask. Returns res.
  virtual int32_t vocGetMaskedDisplayValue(int32_t code, int32_t tcode,
                                           const std::string& vocab_name, int32_t binary_mask,
                                           std::string& display);
  // The user's work list: unsettled documents sent to the user. Returns RCode.
  virtual int32_t GetWorkList(Variant& list);
  // Downloads the current client program. Returns RCode.
  virtual int32_t DownLoadVersion(Variant& list, std::string& fname);
  // The client version that the server expects. Returns RCode.
  virtual int32_t VersionInfo(std::string& version);
  // Re-initialises the package state of the client's sessions. Returns RCode.
  virtual int32_t RefreshPackages();
  // Reads a file's content. Returns result.
  virtual int32_t GetFileContent(int32_t ID, int32_t rbn, Variant& content);
  // Lists the queries of a document kind. Returns result.
  virtual int32_t GetQueryList(Variant& list, int32_t dockind_id);
  // Sets the settled flag of a document event. Returns result.
  virtual int32_t UpdateSettled(int32_t eventid, char settled);
  // Writes a file's content. Returns result.
  virtual int32_t UpdateFileContent(int32_t ID, const Variant& info, int32_t rbn);
  // Changes a document's kind. Returns result.
  virtual int32_t UpdateDocKind(int32_t doc_id, int32_t dockind_id);
  // Adds a file under a folder. Returns result.
  virtual int32_t InsertFile(int32_t parent, const Variant& info, int32_t& ID, int32_t rbn);
  // Deletes a file. Returns result.
  virtual int32_t DeleteFile(int32_t ID, int32_t rbn);
  // Updates a file's data. Returns result.
  virtual int32_t UpdateFile(int32_t ID, const Variant& info, int32_t rbn);
  // Locks a document. Returns result.
  virtual int32_t LockDocument(int32_t doc_id, int32_t doclist_id, std::string& status,
                               int32_t rbn);
  // Unlocks a document. Returns result.
  virtual int32_t UnlockDocument(int32_t doc_id, int32_t doclist_id, int32_t rbn);
  // Checks whether a document is locked. Returns result.
  virtual int32_t LockCheckDocument(int32_t doc_id, int32_t doclist_id, std::string& status);
  // Display name of a resource row by system name through a mask. Returns res.
  virtual int32_t GetResTreeMaskedDisplayValue(const std::string& descr, const std::string& tdescr,
                                               int32_t binary_mask, std::string& display);
  // Lists measurement units. Returns res.
  virtual int32_t GetSortedMUList(Variant& list, int32_t Level);
  // Resource id in dockind_properties by system name (descr). Returns res.
  virtual int32_t GetResourceIDByDescr(const std::string& descr, int32_t& resource_id);
  // Lists resources from a start parent. Returns RCode.
  virtual int32_t GetResourceList(const std::string& start_parent, Variant& list);
  // Lists the files of a folder. Returns result.
  virtual int32_t GetFilesList(int32_t parent, int32_t rbn, Variant& list);
  // Name of a measurement unit by its id and pattern. Returns res.
  virtual int32_t DocPGetMU(int32_t pattern, int32_t mu_id, std::string& mu_name);
  // Lists measurement units and their types. Returns res.
  virtual int32_t DocPGetMUList(int32_t pattern, Variant& list);
  // Lists vocabularies with their descriptions. Returns res.
  virtual int32_t DocPGetVocabsList(Variant& list);
  // Lists all tables with comments, except those with special characters in the name. Returns res.
  virtual int32_t DocPGetAllTablesList(Variant& list);
  // Lists a table's fields with comments. Returns res.
  virtual int32_t DocPGetTableFieldsList(const std::string& table_name, Variant& list);
  // Gets a session number (opens a numbered session). Returns RCode.
  virtual int32_t DocFGetNumSession();
  // Frees a numbered session. Returns RCode.
  virtual int32_t DocFFreeNumSession(int32_t Num);
  // Commits a numbered session.
  virtual void CommitSession(int32_t Num);
  // Rolls back to a savepoint. Returns RCode.
  virtual int32_t RollBackTo(const std::string& POINT_ZONE, int32_t session_num);
  // Creates a savepoint. Returns RCode.
  virtual int32_t SavePoint(const std::string& POINT_ZONE, int32_t session_num);
  // Adds a formalized document to the document tree. Returns res.
  virtual int32_t DocFInsertDocument(int32_t dockind_id, int32_t& document_id, int32_t session_num,
                                     int32_t parent_id, int32_t parentprop_id, int32_t& status_id);
  // Deletes a document (by setting its deleted status or by removing it from the database). Returns
  // res.
  virtual int32_t DocFDeleteDocument(int32_t document_id, const Variant& document_id_list,
                                     char immediate, int32_t session_num, std::string& errmess,
                                     char sysuser);
  // Saves a document's values. Returns res.
  virtual int32_t DocFUpdateValueAll(int32_t value_repeat, const Variant& list, int32_t& newid_doc,
                                     int32_t session_num, int32_t identify, std::string& emsg);
  // Values for a list of property ids. Returns res.
  virtual int32_t DocFGetValuesListUnion(const Variant& idlist, Variant& list, int32_t session_num,
                                         int32_t fetch_time, int32_t fetch_count,
                                         int32_t fetch_count_before);
  // Sets a document's status. Returns res.
  virtual int32_t DocFSetStatus(int32_t document_id, int32_t doceventkind_id, std::string& err,
                                int32_t top_document_id, char DoRun, int32_t session_num);
  // A document's current status. Returns res.
  virtual int32_t DocFGetStatus(int32_t document_id, int32_t& status_id);
  // Computes a VIEW field. Returns RCode.
  virtual int32_t DocfCalcView(int32_t document_id, int32_t prop_id, int32_t Level, Variant& list);
  // Adds to the calculation stack. Returns RCode.
  virtual int32_t DocFCalcStackAdd(const std::string& function_name, int32_t document_id,
                                   int32_t docprop_id);
  // Manages the procedure stack. Returns result.
  virtual int32_t DocFCalcStackManage(int32_t command, std::string& responce, int32_t& return_code,
                                      Variant& refresh_doc_list, int32_t session_num);
  // Deletes a document's values whose Repeat is -1. Returns res.
  virtual int32_t DocFDeleteCalcValues(int32_t document_id, int32_t value_repeat);
  // Searches documents by XML filters and fetches a page of the result. Returns res.
  virtual int32_t DocFSearchXmlFetch(const std::string& xml_typefilter, int32_t startpos,
                                     int32_t fetchcount, int32_t querytag, const Variant& orderby,
                                     int32_t IsSearch, Variant& list, int32_t& endpos,
                                     int32_t& lasttag, const Variant& ID_List_Variant,
                                     const std::string& xml_userfilter, const std::string& doc_like,
                                     int32_t& Count, int32_t rbn, int32_t kind_id, int32_t nocount,
                                     int32_t BrowserMask, int32_t parent_id);
  // Searches by XML filters and fetches property values. Returns res.
  virtual int32_t DocFSearchXMLValueFetch(
      const std::string& xml_typefilter, int32_t startpos, int32_t fetchcount, int32_t querytag,
      const Variant& orderby, int32_t IsSearch, Variant& list, int32_t& endpos, int32_t& lasttag,
      int32_t NumOfCol, const std::string& ColNames, const std::string& xml_userfilter,
      const std::string& doc_like, const Variant& ColType, const Variant& ColName, int32_t& Count);
  // Analytic query over an XML search. Returns RCode.
  virtual int32_t DocFSearchXMLValueAnalitics(const std::string& XmlQuery, Variant& listName,
                                              int32_t& Count, Variant& list, int32_t fetchcount,
                                              int32_t startpos, int32_t& endpos, int32_t perm,
                                              const Variant& orderby, int32_t readonly_data,
                                              const Variant& id_list, int32_t aregime,
                                              const std::string& dop_query);
  // Information on a document (name, kind name, status, lock, last event). Returns res.
  virtual int32_t DocFGetDocumentInfo(int32_t document_id, int32_t& dockind_id,
                                      std::string& document_name, std::string& dockind_namevar,
                                      std::string& dockind_name, int32_t& current_status,
                                      Variant& status_list, int32_t& document_locked,
                                      int32_t& document_eventid, double& document_eventdate,
                                      int32_t session_num, int32_t& doctree);
  // Lists the properties of a kind. Returns res.
  virtual int32_t DocFGetPropertiesList(int32_t type_id, int32_t document_id, Variant& list,
                                        int32_t rbn);
  // Lists a resource's properties for a node. Returns res.
  virtual int32_t DocFGetPropertiesListRes(int32_t type_id, int32_t document_id,
                                           const std::string& res_namevar, Variant& list);
  // Whether documents of the kind may be created. Returns res.
  virtual int32_t DocFPermCanCreate(int32_t dockind_id, int32_t& cancreate);
  // Access rights to a document kind. Returns result.
  virtual int32_t DocFPermGetPermissions(int32_t dockind_id, int32_t userrole_id,
                                         Variant& doc_perms, Variant& prop_perms, int32_t rbn);
  // List of values by a query. Returns res.
  virtual int32_t DocPGetSQLdata(const std::string& SQL_string, Variant& list);
  // Data of a selection from a table. Returns res.
  virtual int32_t DocPGetSqlView(const std::string& SQL_string, int32_t ID, Variant& list);
  // Lists the calculated properties of a kind. Returns RCode.
  virtual int32_t DocFCalcGetFunctionList(int32_t dockind_id, Variant& list);
  // Document kinds that a reference property may point to. Returns res.
  virtual int32_t DocFGetRefDocKinds(int32_t docprop_id, Variant& list);
  // SQL text of an XML search request. Returns RCode.
  virtual int32_t DocFGetSqlFromXml(const std::string& XMLText, std::string& Select_statement,
                                    std::string& SQLText, int32_t regime);
  // The navigator tree. Returns res.
  virtual int32_t DocFGetNavList(int32_t document_id, int32_t dockind_id, Variant& list,
                                 int32_t session_number);
  // A document's event history. Returns res.
  virtual int32_t DocFGetHistory(int32_t document_id, Variant& list);
  // Messages of a job. Returns res.
  virtual int32_t DocFGetJobStatistic(int32_t JobID, Variant& list);
  // Exports document kinds to XML. Returns res.
  virtual int32_t DocFDocKindXMLExport(const Variant& dockind, const Variant& DocKindList,
                                       int32_t JobNum, Variant& DocKindXML, Variant& VocabXML);
  // Exports documents to XML. Returns res.
  virtual int32_t DocFDataXMLExport(int32_t docid, const Variant& DocIDSelect,
                                    const Variant& PropList, int32_t JobNum, const Variant& PropVar,
                                    Variant& DataXML);
  // Imports kinds, data and vocabularies from XML. Returns res.
  virtual int32_t DocFXMLImport(const Variant& Root, const Variant& VocabXML,
                                const Variant& DocKindXML, const Variant& DataXML, int32_t JobNum);
  // A document's last event, its date and status, history aside. Returns res.
  virtual int32_t DocFGetLastStatusEvent(int32_t document_id, int32_t& laststatus_id,
                                         int32_t& event_id, double& event_date);
  // Last change of each document of a list. Returns res.
  virtual int32_t DocFGetModifiedDocumentsList(const Variant& doc_list, Variant& doc_info);
  // Information on a document kind. Returns res.
  virtual int32_t DocCGetKindInfo(int32_t dockind_id, std::string& DockindName,
                                  std::string& DockindNameVar);
  // Statuses of the current document for the current user. Returns res.
  virtual int32_t DocFGetStatusList(int32_t document_id, int32_t dockind_id,
                                    int32_t current_status_id, Variant& list);
  // Outdated: logs its use and does nothing else. Returns res.
  virtual int32_t DocFUpdateValueList(int32_t document_id, int32_t docprop_id, int32_t value_repeat,
                                      const Variant& list);
  // Outdated: logs its use and does nothing else. Returns res.
  virtual int32_t DocFUpdateRefValuesList(int32_t document_id, int32_t docprop_id,
                                          int32_t value_repeat, const Variant& list);
  // Outdated: logs its use, answers an empty list. Returns res.
  virtual int32_t DocFGetValueList(int32_t document_id, int32_t docprop_id, int32_t value_repeat,
                                   Variant& list, int32_t& docprop_kind);
  // Report by SQL with criteria. Returns RCode.
  virtual int32_t GetRepBySql(const std::string& BSQL, Variant& list, Variant& listName,
                              const Variant& crit, std::string& emsg, int32_t readonly_data);
  // HTML report of a function with criteria. Returns res.
  virtual int32_t GetRepHtml(const Variant& crit, const std::string& OFunction, Variant& Ohtml,
                             std::string& emsg, int32_t readonly_data, float time_save,
                             int32_t num_report);
  // Access report. Returns RCode.
  virtual int32_t GetRepBySqlAccess(int32_t regime, const Variant& listin, const Variant& listCrit,
                                    Variant& listout, std::string& emsg, int32_t readonly_data);
  // Document id by its parent. Returns res.
  virtual int32_t DocFGetDocumentID(int32_t doc_parent, int32_t& doc_id, int32_t& dockind_id);
  // Reserved. Returns result.
  virtual int32_t CanWork(std::string& sidname);
  // Lists the servers working on the database (their main sessions). Returns res.
  virtual int32_t GetServerList(Variant& list);
  // Starts an Access report job. Returns RCode.
  virtual int32_t StartRepBySqlAccess(int32_t document_id, const Variant& listCrit,
                                      std::string& emsg);
  // Trace messages of XML import and export. Returns res.
  virtual int32_t DocFGetXMLStatistic(const Variant& XML_PATH, int32_t XML_MODE, Variant& list);
  // All connected users with their sessions. Returns RCode.
  virtual int32_t GetUserListAll(Variant& list, Variant& listmem, Variant& listsession);
  // Actions of one login (user_log entry). Returns RCode.
  virtual int32_t GetUserListInfo(int32_t ulog_id, Variant& list);
  // Logins of a date range. Returns RCode.
  virtual int32_t GetUserListArchive(double start_date, double finish_date,
                                     const std::string& subst, Variant& list);
  // Reads a client protocol file. Returns RCode.
  virtual int32_t Get_UserLog(const std::string& file_name, std::string& logtext);
  // Sends a message to recipients. Returns RCode.
  virtual int32_t SendSMS(int32_t xsender, const Variant& recepts, const std::string& subj,
                          const std::string& msg, int32_t adm);
  // Finds links by context. Returns RCode.
  virtual int32_t DocFSearchLinkContext(int32_t source_id, int32_t propsource_id,
                                        const std::string& context, Variant& list);
  // Starts a file report job. Returns RCode.
  virtual int32_t StartRepByFile(int32_t document_id, const Variant& listCrit, std::string& emsg);
  // Properties of a kind required in a status. Returns res.
  virtual int32_t DocFGetNotNullListPlan(int32_t type_id, Variant& list);
  // Runs a procedure with criteria on a session. Returns RCode.
  virtual int32_t RunProcedure(const std::string& BSQL, const Variant& crit, int32_t session_num,
                               std::string& emsg, Variant& refresh_doc_list);
  // Builds the modification log of a date range. Returns res.
  virtual int32_t MakeChangeLog(double fromdate, double todate, const Variant& prop_list);
  // Breaks the work running on a session. Returns RCode.
  virtual int32_t SessionBreakExec(int32_t rbn);
  // Copies a property's permissions. Returns res.
  virtual int32_t CopyPropPermissions(int32_t propsource_id, int32_t proptarget_id);
  // Drops a user's database session. Returns RCode.
  virtual int32_t DropUserSession(int32_t usession_id);
  // Makes the current transaction read-only.
  virtual void SetTransaction();
  // Sets the colour of an event kind. Returns res.
  virtual int32_t DocPUpdateEventColor(int32_t type_id, int32_t event_id,
                                       const std::string& ecolor);
  // Colours of a kind's event kinds. Returns res.
  virtual int32_t DocPColorList(int32_t type_id, Variant& list);
  // Reads a function's source. Returns res.
  virtual int32_t DocGetScriptSource(const std::string& func_name, std::string& content);
  // Replaces a function's source. Returns res.
  virtual int32_t DocUpdateScriptSource(const std::string& content);
  // Reads the modification log by a query. Returns res.
  virtual int32_t GetChangeLog(const std::string& SQL, Variant& reslist);
  // Reads a level of the report tree. Returns RCode.
  virtual int32_t GetFoldersLevel(int32_t parent_id, Variant& list);
  // Creates a node of the report tree. Returns RCode.
  virtual int32_t InsertFolder(int32_t parent, const std::string& descr, int32_t& ID);
  // Renames a folder. Returns RCode.
  virtual int32_t UpdateFolder(int32_t ID, const std::string& FolderName);
  // Deletes a folder. Returns RCode.
  virtual int32_t DeleteFolder(int32_t ID);
  // Moves a folder. Returns RCode.
  virtual int32_t UpdateFolderParent(int32_t ID, int32_t parent);
  // Puts a document into a folder. Returns RCode.
  virtual int32_t AttachFolder(int32_t doc_id, int32_t folder_id);
  // Takes a document out of a folder. Returns RCode.
  virtual int32_t DetachFolder(int32_t doc_id, int32_t folder_id);
  // Documents of a folder. Returns RCode.
  virtual int32_t GetFolderDocs(int32_t folder_id, Variant& list);
  // Documents of a kind. Returns RCode.
  virtual int32_t GetAllDocs(int32_t kind, Variant& list);
  // Renames a document event. Returns RCode.
  virtual int32_t DocRename(int32_t eventid, const Variant& info);
  // Deletes a document event. Returns RCode.
  virtual int32_t DocDelete(int32_t eventid);
  // A stored report from the history. Returns RCode.
  virtual int32_t GetHistoryReport(int32_t num_report, const Variant& crit, float time_save,
                                   double& last_date, Variant& report, std::string& emsg);
  // Creates a parent link of a document. Returns RCode.
  virtual int32_t InsertParentLink(int32_t kind_id, int32_t doc_id, int32_t parent_id, int32_t rbn);
  // History of a document property. Returns RCode.
  virtual int32_t GetDocPropHist(int32_t document_id, int32_t docprop_id, Variant& list);
  // History of a document's values. Returns RCode.
  virtual int32_t GetDocHist(int32_t document_id, Variant& list);
  // Permission owners of a level. Returns result.
  virtual int32_t GetPermOwnersLevel(int32_t parent, Variant& list);
  // Permissions of a document's query. Returns RCode.
  virtual int32_t GetPermQuery(int32_t document_id, Variant& list_user, Variant& list_role);
  // Sets the permissions of a document's query. Returns RCode.
  virtual int32_t SetPermQuery(int32_t document_id, const Variant& list_user,
                               const Variant& list_role);
  // Copies a document. Returns RCode.
  virtual int32_t DocfCreateCopy(int32_t doc_id, int32_t rbn, int32_t& new_doc_id);
  // Copies a role's permissions. Returns res.
  virtual int32_t CopyRolePermissions(int32_t source_role, int32_t target_role);
  // Starts an HTML report job. Returns RCode.
  virtual int32_t StartRepByHTML(int32_t document_id, const Variant& listCrit, std::string& emsg);
  // Reads a queued report. Returns RCode.
  virtual int32_t GetReportFromTable(int32_t rep_id, int32_t user_id, Variant& list);
  // Starts an SQL table report job. Returns RCode.
  virtual int32_t StartRepBySqlTable(int32_t document_id, const Variant& listCrit,
                                     std::string& emsg);
  // Runs an SQL report. Returns RCode.
  virtual int32_t GetSqlTable(const std::string& BSQL, Variant& list, Variant& lstname,
                              std::string& emsg);
  // Reads a queued Access report. Returns RCode.
  virtual int32_t GetAccessFromTable(int32_t rep_id, int32_t user_id, Variant& listout,
                                     std::string& emsg);
  // Saves a report into the history. Returns RCode.
  virtual int32_t SaveHistoryReport(int32_t history_id, const Variant& info);
  // Runs criteria. Returns RCode.
  virtual int32_t RunCrit(const Variant& crit, int32_t rbn);
  // Generic SQL provider. Returns RCode.
  virtual int32_t Provider_Generic(const Variant& inparam, Variant& outparam,
                                   const Variant& inparam1, Variant& outparam1,
                                   int32_t num_session);
  // Inserts a list of values. Returns res.
  virtual int32_t DocFInsValList(int32_t value_repeat, const Variant& list, int32_t session_num,
                                 std::string& emsg, const Variant& dellist);
  // Downloads the current client program. Returns RCode.
  virtual int32_t DownLoadVersionEx(Variant& list, std::string& fname);
  // Greeting before registration: key exchange and version checks. Returns result.
  virtual int32_t WellcomeEx(const std::string& login, const std::string& tcp_ip,
                             const std::string& version);
  // Copies a status's permissions. Returns res.
  virtual int32_t CopyStatPermissions(int32_t statsource_id, int32_t stattarget_id);
  // Full path of a resource by system name. Returns res.
  virtual int32_t GetResourceFPathByDescr(const std::string& descr, std::string& fpath);
  // Starts an SQL table query job. Returns RCode.
  virtual int32_t StartQueryBySqlTable(int32_t document_id, const Variant& listCrit,
                                       std::string& emsg);
  // Users that are not connected. Returns RCode.
  virtual int32_t QGetUserOff(Variant& list);
  // Deletes an event. Returns RCode.
  virtual int32_t DeleteEvent(int32_t event_id);
  // Date of a document's last update. Returns RCode.
  virtual int32_t GetLastDocUpdate(int32_t doc_id, int32_t rbn, double& lastdate);
  // Greeting before registration: key exchange and version checks, database service chosen by
  // SchemaID. Returns result.
  virtual int32_t Wellcome(const std::string& login, const std::string& tcp_ip,
                           const std::string& version, std::string& timestamp, int32_t SchemaID,
                           int32_t vc);
  // Tells whether the user has system messages (count in mailCnt). Returns result.
  virtual int32_t HasWork(int32_t& mailCnt);
  // Documents of a folder with their last events. Returns RCode.
  virtual int32_t GetFolderDocList(int32_t folder_id, Variant& list);
  // Properties of a kind for a document, on a numbered session. Returns result.
  virtual int32_t DocFGetPropertiesRbnList(int32_t type_id, int32_t document_id, int32_t rbn,
                                           Variant& list);
};

// The declaration of IKernel's 165 operations, on IAppServer's.
const orb::InterfaceDecl& KernelInterface();

}  // namespace talvex::remote
