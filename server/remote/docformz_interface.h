#pragma once
// IDocFormz: the interface of the document forms object (document kinds with their properties,
// statuses, display-name rules and permissions; formalized documents, their values, statuses,
// history and navigator tree; searches, the calculation call stack, numbered sessions, XML
// export and import, registration and keep-alive, and the property Light). Dual, on IAppServer.
//
// One method per operation, in the interface's order (its wire form is the table of
// docformz_interface.cc); the property Light is the two operations Get_Light and Set_Light.
// Every method fails with NotImplemented (the client gets NO_IMPLEMENT) until the document forms
// object overrides it.
#include <cstdint>
#include <string>

#include "platform/orb/app_server.h"
#include "platform/orb/operation.h"
#include "platform/variant/variant.h"

namespace talvex::remote {

inline constexpr char kDocFormzIid[] = "F3433DF7-6645-11D6-AC5A-00C0265C6E31";
inline constexpr char kDocFormzRepositoryId[] = "IDL:TalvexServer/IDocFormz:1.0";

class IDocFormz : public orb::IAppServer {
 public:
  // Adds a status to a document kind (a row of the link between kinds and statuses). Returns res.
  virtual int32_t DocPInsertEvent(int32_t type_id, int32_t event_id);
  // Removes a status from a document kind. Returns res.
  virtual int32_t DocPDeleteEvent(int32_t type_id, int32_t event_id);
  // The properties of a document kind. Returns res.
  virtual int32_t DocPGetPropertiesList(int32_t type_id, Variant& list);
  // Adds a property to a document kind; answers its id, display order and system name, or an error
  // text. Returns res.
  virtual int32_t DocPInsertProperty(int32_t type_id, const Variant& list, int32_t& prop_id,
                                     int32_t& show_order, std::string& prop_nameVar,
                                     std::string& errmess);
  // Changes a property of a document kind; errmess carries the error text. Returns res.
  virtual int32_t DocPUpdateProperty(int32_t prop_id, int32_t type_id, const Variant& list,
                                     std::string& errmess);
  // Deletes a property of a document kind; emsg carries the error text. Returns res.
  virtual int32_t DocPDeleteProperty(int32_t prop_id, int32_t type_id, std::string& emsg);
  // The measurement units of a pattern with their types. Returns res.
  virtual int32_t DocPGetMUList(int32_t pattern, Variant& list);
  // All schema tables whose names hold no special characters, with their comments. Returns res.
  virtual int32_t DocPGetAllTablesList(Variant& list);
  // The vocabularies with their descriptions. Returns res.
  virtual int32_t DocPGetVocabsList(Variant& list);
  // Gives a new document kind the standard statuses. Returns res.
  virtual int32_t DocPInsertBasicEvents(int32_t dockind_id);
  // Swaps the display order of two properties. Returns res.
  virtual int32_t DocPExchangeKinds(int32_t doc_id1, int32_t doc_id2);
  // The columns of a table with their comments. Returns res.
  virtual int32_t DocPGetTableFieldsList(const std::string& table_name, Variant& list);
  // The id of a measurement unit by name and pattern; adds the unit when there is none. Returns
  // res.
  virtual int32_t DocPGetMUid(int32_t pattern, const std::string& mu_name, int32_t& mu_id);
  // The name of a measurement unit by id and pattern. Returns res.
  virtual int32_t DocPGetMU(int32_t pattern, int32_t mu_id, std::string& mu_name);
  // The values of one property of a document, and the kind of the property (reference, plain,
  // vocabulary and so on). Returns res.
  virtual int32_t DocFGetValueList(int32_t document_id, int32_t docprop_id, int32_t value_repeat,
                                   Variant& list, int32_t& docprop_kind);
  // Reserved: does nothing. Returns res.
  virtual int32_t DocFInsertValue(int32_t document_id, int32_t docprop_id, const std::string& value,
                                  int32_t multi);
  // Replaces the values of one property of a document. Returns res.
  virtual int32_t DocFUpdateValueList(int32_t document_id, int32_t docprop_id, int32_t value_repeat,
                                      const Variant& list);
  // Deletes the values of one property of a document. Returns res.
  virtual int32_t DocFDeleteValues(int32_t document_id, int32_t docprop_id, int32_t value_repeat);
  // The properties of a document kind, for a document. Returns res.
  virtual int32_t DocFGetPropertiesList(int32_t type_id, int32_t document_id, Variant& list);
  // Creates a formalized document of a kind in the documents tree (on the session of session_num);
  // answers its id. Returns res.
  virtual int32_t DocFInsertDocument(int32_t dockind_id, int32_t& document_id, int32_t session_num);
  // The formalized document under a parent document: its id and kind. Returns res.
  virtual int32_t DocFGetDocumentID(int32_t doc_parent, int32_t& doc_id, int32_t& dockind_id);
  // Changes the parent of a formalized document. Returns res.
  virtual int32_t DocFUpdateDocument(int32_t doc_id, int32_t doc_parent);
  // The navigator tree of a document. Returns res.
  virtual int32_t DocFGetNavList(int32_t document_id, int32_t dockind_id, Variant& list,
                                 int32_t session_number);
  // Clears the display-name rule of a document kind. Returns res.
  virtual int32_t DocPDeleteDisplayInfo(int32_t dockind_id);
  // The documents of a kind. Returns res.
  virtual int32_t DocFBrGetDocumentsList(int32_t dockind_id, Variant& list);
  // The current status of a document. Returns res.
  virtual int32_t DocFGetStatus(int32_t document_id, int32_t& status_id);
  // Gives a document a status; err carries the error text. Returns res.
  virtual int32_t DocFSetStatus(int32_t document_id, int32_t doceventkind_id, std::string& err,
                                int32_t top_document_id, char DoRun, int32_t session_num);
  // Binds this object to the client's user number, contact id and connection and to the client's
  // "Kernel" session. Returns result.
  virtual int32_t RegisterUser(int32_t usernum, int32_t contact_id, int32_t IDConnection);
  // Runs an SQL text and answers its rows. Returns res.
  virtual int32_t DocPGetSQLdata(const std::string& SQL_string, Variant& list);
  // All measurement units. Returns res.
  virtual int32_t DocFGetMUAllList(int32_t ID, Variant& list);
  // Searches the documents of a kind by a criteria text (critCount criteria). Returns res.
  virtual int32_t DocIsearch(int32_t dockind_id, int32_t critCount, const std::string& condition,
                             Variant& list);
  // A document's name, kind names, current status, list of statuses, lock and last event. Returns
  // res.
  virtual int32_t DocFGetDocumentInfo(int32_t document_id, int32_t& dockind_id,
                                      std::string& document_name, std::string& dockind_namevar,
                                      std::string& dockind_name, int32_t& current_status,
                                      Variant& status_list, int32_t& document_locked,
                                      int32_t& document_eventid, double& document_eventdate,
                                      int32_t session_num);
  // The properties and statuses of a document kind, for the permissions dialog. Returns result.
  virtual int32_t DocFPermGetSimpleStructure(int32_t dockind_id, Variant& properties,
                                             Variant& statuses, int32_t& null_status_id);
  // A role's permissions on a document kind: on documents and on properties. Returns result.
  virtual int32_t DocFPermGetPermissions(int32_t dockind_id, int32_t userrole_id,
                                         Variant& doc_perms, Variant& prop_perms);
  // Sets a role's permission on a document kind for a status and a list of properties. Returns
  // result.
  virtual int32_t DocFPermSetPermissions(int32_t dockind_id, int32_t doceventkind_id,
                                         const Variant& docprop_id, int32_t userrole_id,
                                         int32_t permission);
  // The roles that hold permissions on a document kind. Returns result.
  virtual int32_t DocFPermGetRolesList(int32_t dockind_id, Variant& roles_id);
  // Deletes all permissions of a role on a document kind. Returns result.
  virtual int32_t DocFPermDeleteForRole(int32_t dockind_id, int32_t userrole_id);
  // Whether documents of a kind may be created. Returns res.
  virtual int32_t DocFPermCanCreate(int32_t dockind_id, int32_t& cancreate);
  // Deletes a document or a list of documents, by giving them the deleted status or by removing
  // them from the database (immediate). Returns res.
  virtual int32_t DocFDeleteDocument(int32_t document_id, const Variant& document_id_list,
                                     char immediate);
  // The statuses that the current user may give a document. Returns res.
  virtual int32_t DocFGetStatusList(int32_t document_id, int32_t dockind_id,
                                    int32_t current_status_id, Variant& list);
  // The document kinds that refer to a kind. Returns res.
  virtual int32_t DocPGetRefKindList(int32_t dockind_id, Variant& list);
  // Searches documents by an XML search request. Returns res.
  virtual int32_t DocFSearchXML(const std::string& xml_query, Variant& list);
  // The document kinds that a reference property may point to. Returns res.
  virtual int32_t DocFGetRefDocKinds(int32_t docprop_id, Variant& list);
  // The functions for configuring simple types. Returns res.
  virtual int32_t DocPGetFunctionList(Variant& list);
  // Drives the calculation call stack by command (create, run, read its log, free). Returns result.
  virtual int32_t DocFCalcStackManage(int32_t command, std::string& responce, int32_t& return_code,
                                      Variant& refresh_doc_list, int32_t session_num);
  // Test-runs an SQL text; err_str carries its error text. Returns res.
  virtual int32_t DocPTestSQL(const std::string& SQL, std::string& err_str);
  // The display values of documents for the rows of a browser. Returns res.
  virtual int32_t DocFGetValuesViewList(int32_t dockind_id, const Variant& row_list,
                                        const Variant& doc_list, Variant& values_list);
  // Saves the display-name rule of a document kind. Returns res.
  virtual int32_t DocPInsertDisplayInfo(int32_t dockind_id, const Variant& list);
  // The display-name rule of a document kind. Returns res.
  virtual int32_t DocPGetDisplayInfo(int32_t dockind_id, Variant& list);
  // Flow chart: the name and system name of a document kind. Returns res.
  virtual int32_t DocCGetKindInfo(int32_t dockind_id, std::string& DockindName,
                                  std::string& DockindNameVar);
  // Flow chart: the properties of a document kind. Returns res.
  virtual int32_t DocCGetPropertiesList(int32_t dockind_id, Variant& list);
  // Searches documents by XML type and user filters and answers one page from a pooled search
  // cursor. Returns res.
  virtual int32_t DocFSearchXmlFetch(const std::string& xml_typefilter, int32_t startpos,
                                     int32_t fetchcount, int32_t querytag, const Variant& orderby,
                                     int32_t IsSearch, Variant& list, int32_t& endpos,
                                     int32_t& lasttag, const Variant& ID_List_Variant,
                                     const std::string& xml_userfilter, const std::string& doc_like,
                                     int32_t& Count, int32_t rbn, int32_t kind_id);
  // Translates an XML search request into SQL text. Returns RCode.
  virtual int32_t DocFGetSqlFromXml(const std::string& XMLText, std::string& Select_statement,
                                    std::string& SQLText);
  // Deletes the values of a document whose repeat is -1. Returns res.
  virtual int32_t DocFDeleteCalcValues(int32_t document_id, int32_t value_repeat);
  // The status history of a document. Returns res.
  virtual int32_t DocFGetHistory(int32_t document_id, Variant& list);
  // Adds a function call to the calculation call stack. Returns RCode.
  virtual int32_t DocFCalcStackAdd(const std::string& function_name, int32_t document_id,
                                   int32_t docprop_id);
  // The calculation functions of a document kind. Returns RCode.
  virtual int32_t DocFCalcGetFunctionList(int32_t dockind_id, Variant& list);
  // Replaces the values of one reference property of a document. Returns res.
  virtual int32_t DocFUpdateRefValuesList(int32_t document_id, int32_t docprop_id,
                                          int32_t value_repeat, const Variant& list);
  // The values of a list of document properties. Returns res.
  virtual int32_t DocFGetValuesListUnion(const Variant& idlist, Variant& list, int32_t session_num,
                                         int32_t fetch_time);
  // Reads the property Light. Returns value.
  virtual int32_t Get_Light();
  // Sets the property Light, which decides whether destroying the object releases the client's
  // "Kernel" session.
  virtual void Set_Light(int32_t value);
  // The protocol of a background job. Returns res.
  virtual int32_t DocFGetJobStatistic(int32_t JobID, Variant& list);
  // The statuses to which a role may move a document of a kind from a status. Returns res.
  virtual int32_t DocPGetPermTransferList(int32_t dockind_id, int32_t userrole_id,
                                          int32_t status_id, Variant& list);
  // Sets the statuses to which a role may move a document of a kind from a status. Returns res.
  virtual int32_t DocPUpdatePermTransfer(int32_t dockind_id, int32_t userrole_id, int32_t status_id,
                                         const Variant& to_status_list);
  // The display values of documents, sorted by a column. Returns res.
  virtual int32_t DocFGetSortedValuesViewList(int32_t dockind_id, const Variant& row_list,
                                              const Variant& doc_list, Variant& values_list,
                                              int32_t VDOC, int32_t Col, int32_t SortType,
                                              char desc);
  // Exports vocabularies, document kinds and data into three XML texts. Returns res.
  virtual int32_t DocFStartManualParserXML(const Variant& Doc_type, const Variant& Filtr,
                                           int32_t SELDOCID, const Variant& SELECTSTR,
                                           Variant& CLOB1, Variant& CLOB2, Variant& CLOB3,
                                           int32_t path, int32_t conditions,
                                           const Variant& Chk_list, int32_t Job_num);
  // Imports vocabularies, document kinds and data from three XML texts. Returns res.
  virtual int32_t DocFStartManualLoaderXML(const Variant& Root, const Variant& CLOB1,
                                           const Variant& CLOB2, const Variant& CLOB3,
                                           int32_t conditions, int32_t Job_num);
  // The protocol of an XML exchange. Returns res.
  virtual int32_t DocFGetXMLStatistic(const Variant& XML_PATH, int32_t XML_MODE, Variant& list);
  // The per-status settings of a property. Returns res.
  virtual int32_t DocFGetPropEventStatus(int32_t docprop_id, int32_t dockind_id,
                                         const Variant& docprop_runscript, Variant& list);
  // Applies inserted, deleted and updated per-status settings of properties. Returns res.
  virtual int32_t DocFSetPropEventStatus(const Variant& list, const Variant& list_del,
                                         const Variant& list_update);
  // The properties of a resource for a node. Returns res.
  virtual int32_t DocFGetPropertiesListRes(int32_t type_id, int32_t document_id,
                                           const std::string& res_namevar, Variant& list);
  // Searches documents by XML filters and answers one page of chosen property columns from a pooled
  // search cursor. Returns res.
  virtual int32_t DocFSearchXMLValueFetch(
      const std::string& xml_typefilter, int32_t startpos, int32_t fetchcount, int32_t querytag,
      const Variant& orderby, int32_t IsSearch, Variant& list, int32_t& endpos, int32_t& lasttag,
      int32_t NumOfCol, const std::string& ColNames, const std::string& xml_userfilter,
      const std::string& doc_like, const Variant& ColType, const Variant& ColName, int32_t& Count);
  // The last status event of a document, its date and its status, history left aside. Returns res.
  virtual int32_t DocFGetLastStatusEvent(int32_t document_id, int32_t& laststatus_id,
                                         int32_t& event_id, double& event_date);
  // The last change of each document of a list. Returns res.
  virtual int32_t DocFGetModifiedDocumentsList(const Variant& doc_list, Variant& doc_info);
  // Test operation without effect on the data. Returns RCode.
  virtual int32_t Method1(const Variant& listin, Variant& listout);
  // The three base XML texts (properties, vocabularies, resources). Returns res.
  virtual int32_t LoadXML(Variant& CLOB1, Variant& CLOB2, Variant& CLOB3);
  // The status of a document, read through the DOCUMENTS package. Returns status.
  virtual int32_t GetStatusFromPack(int32_t document_id);
  // Saves the values of a document on the session of session_num. Returns res.
  virtual int32_t DocFUpdateValueAll(int32_t value_repeat, const Variant& list, int32_t& newid_doc,
                                     int32_t session_num);
  // Commits the client's main session.
  virtual void Commit();
  // Rolls the client's main session back.
  virtual void Rollback();
  // Computes the values of a calculated view property of a document. Returns RCode.
  virtual int32_t DocfCalcView(int32_t document_id, int32_t prop_id, int32_t Level, Variant& list);
  // Copies a role's permissions on a document kind to another role. Returns res.
  virtual int32_t CopyPermissions(int32_t source_role_id, int32_t target_role_id,
                                  int32_t dockind_id);
  // Saves the whole property list of a document kind; errmess carries the error text. Status in
  // res.
  virtual void DocPInsertProperties(int32_t type_id, const Variant& info, const Variant& info_del,
                                    std::string& errmess, int32_t& res);
  // The replication changes since a date. Returns res.
  virtual int32_t LoadLastXML(double DATE, Variant& CLProp, Variant& CLVoc, Variant& Del_List);
  // Saves the per-status settings of properties; emsg carries the error text. Status in res.
  virtual void DocPInsertPropEvents(const Variant& info, int32_t& res, std::string& emsg);
  // Sets a savepoint on the session of session_num. Returns RCode.
  virtual int32_t SavePoint(const std::string& POINT_ZONE, int32_t session_num);
  // Rolls the session of session_num back to a savepoint. Returns RCode.
  virtual int32_t RollBackTo(const std::string& POINT_ZONE, int32_t session_num);
  // Opens a numbered session; answers its session number, or a negative status. Returns RCode.
  virtual int32_t DocFGetNumSession();
  // Closes a numbered session. Returns RCode.
  virtual int32_t DocFFreeNumSession(int32_t Num);
  // Commits a numbered session.
  virtual void CommitSession(int32_t Num);
  // Sets whether a status of a document kind is password-protected. Returns res.
  virtual int32_t DocPUpdateProtected(int32_t type_id, int32_t event_id, int32_t protect_event);
  // The statuses of a document kind with their protection flag and colour. Returns res.
  virtual int32_t DocPGetProtectedList(int32_t type_id, Variant& list);
  // Runs an analytic query built from an XML search request; answers column names, row count and
  // rows. Returns RCode.
  virtual int32_t DocFSearchXMLValueAnalitics(const std::string& XmlQuery, Variant& listName,
                                              int32_t& Count, Variant& list);
  // Exports document kinds and their vocabularies to XML. Returns res.
  virtual int32_t DocFDocKindXMLExport(const Variant& dockind, const Variant& DocKindList,
                                       int32_t JobNum, Variant& DocKindXML, Variant& VocabXML);
  // Exports documents to XML. Returns res.
  virtual int32_t DocFDataXMLExport(int32_t docid, const Variant& DocIDSelect,
                                    const Variant& PropList, int32_t JobNum, const Variant& PropVar,
                                    Variant& DataXML);
  // Imports document kinds, data and vocabularies from XML. Returns res.
  virtual int32_t DocFXMLImport(const Variant& Root, const Variant& VocabXML,
                                const Variant& DocKindXML, const Variant& DataXML, int32_t JobNum);
  // Runs an SQL text for one id and answers its rows. Returns res.
  virtual int32_t DocPGetSqlView(const std::string& SQL_string, int32_t ID, Variant& list);
  // Ends the client's registration.
  virtual void DisconnectUser();
  // Keep-alive: the state of the client's entry in the users registry. Returns result.
  // Runs beside a call under way on the object (RunsBeside): safe from any thread meanwhile.
  virtual int32_t UserNotification();
  // Rebuilds the documents tree of a kind. Returns RCode.
  virtual int32_t RebuldTree(int32_t dockind_id);
};

// The declaration of IDocFormz's 100 operations, on IAppServer's.
const orb::InterfaceDecl& DocFormzInterface();

}  // namespace talvex::remote
