#include "server/core/packages/documents_package.h"

#include "platform/db/errors.h"
#include "platform/db/query.h"
#include "platform/db/session.h"
#include "platform/db/statement_set.h"

namespace talvex::core {

namespace {

using db::otBoolean;
using db::otCursor;
using db::otDate;
using db::otFloat;
using db::otInteger;
using db::otString;

const PackageDecl kPackage{"DOCUMENTS", true};

// REGISTER_USER as a plain select: see RegisterUser.
const db::StatementSet kDocumentsStatements("DOCUMENTS package", {
    {"RegisterUser",
     "select documents.register_user(user_id$ => :USER_ID, register_regime$ => :REGIME,"
     " key$ => :KEY) from dual",
     {{"USER_ID", otFloat}, {"REGIME", otFloat}, {"KEY", otString}}},
});

const PackageRoutine kCopyFile = kPackage.Function(
    "COPY_FILE", otFloat,
    {In("DOCUMENT_ID$", otFloat), In("DOCEVENT_ID$", otFloat), In("NEW_PARENT$", otFloat)});
const PackageRoutine kDocfGetStatus = kPackage.Function(
    "DOCF_GET_STATUS", otFloat, {In("DOCUMENT_ID$", otFloat), Out("DOCEVENT_ID$", otFloat)});
const PackageRoutine kGetArchiveRootCtItemId =
    kPackage.Function("GET_ARCHIVE_ROOT_CT_ITEM_ID", otFloat, {});
const PackageRoutine kGetEffectivePermissions = kPackage.Function(
    "GET_EFFECTIVE_PERMISSIONS", otFloat,
    {In("OWNER_TYPE", otInteger), In("OWNER_ID", otFloat), In("DOCOBJECT_TYPE", otInteger),
     In("DOCOBJECT_ID", otFloat), In("INHERITED_ONLY", otFloat), In("GET_FORCE", otBoolean)});
const PackageRoutine kGetPermissionsModifiers = kPackage.Procedure(
    "GET_PERMISSIONS_MODIFIERS",
    {In("OWNER_TYPE", otInteger), In("OWNER_ID", otFloat), In("DOCOBJECT_TYPE", otInteger),
     In("DOCOBJECT_ID", otFloat), Out("PERM_ALLOW", otFloat), Out("PERM_DENY", otFloat)});
const PackageRoutine kGetSettled =
    kPackage.Function("GET_SETTLED", otFloat, {In("DOCEVENT_ID$", otFloat)});
const PackageRoutine kGetUserFolder = kPackage.Procedure(
    "GET_USER_FOLDER",
    {InOut("DOCFOLDER_ID$", otFloat), Out("CHILDREN_COUNT", otFloat), Out("PERMISSIONS", otFloat)});
const PackageRoutine kRegisterUser =
    kPackage.Procedure("REGISTER_USER", {In("USER_ID$", otFloat), In("REGISTER_REGIME$", otFloat),
                                         In("KEY$", otString)});
const PackageRoutine kSetPermissionsModifiers = kPackage.Procedure(
    "SET_PERMISSIONS_MODIFIERS",
    {In("OWNER_TYPE", otInteger), In("OWNER_ID", otFloat), In("DOCOBJECT_TYPE", otInteger),
     In("DOCOBJECT_ID", otFloat), In("PERM_ALLOW", otFloat), In("PERM_DENY", otFloat)});
const PackageRoutine kGetRoleId = kPackage.Function("GET_ROLE_ID", otFloat, {});
const PackageRoutine kDeleteFolder =
    kPackage.Procedure("DELETE_FOLDER", {In("DOCFOLDER_ID$", otFloat)});
const PackageRoutine kMoveFolder =
    kPackage.Procedure("MOVE_FOLDER", {In("DOCFOLDER_ID$", otFloat), In("NEW_PARENT$", otFloat)});
const PackageRoutine kDocfSearch = kPackage.Function(
    "DOCF_SEARCH", otCursor, {In("DOCKIND_ID", otFloat), In("WHERE_PREDICATE", otString)});
const PackageRoutine kDocfSearchXmlString = kPackage.ObjectFunction(
    "DOCF_SEARCH_XML_STRING", "T_STRING_LIST",
    {CallerObject("SELECT_STATEMENT", "T_STRING_LIST"), In("DYN_BIND_ELEMENT_NAME", otString),
     CallerObject("DYN_BIND_DATA", "T_DOCF_SEARCH_DYN_BIND_DATA")});
const PackageRoutine kDocfGetPermissionBits = kPackage.Function(
    "DOCF_GET_PERMISSIONS", otInteger,
    {In("DOCKIND_ID$", otFloat), In("DOCPROP_ID$", otFloat), In("USERROLE_ID$", otFloat)});
const PackageRoutine kDocfGetPermissionList = kPackage.Function(
    "DOCF_GET_PERMISSIONS", otCursor, {In("DOCKIND_ID$", otFloat), In("USERROLE_ID$", otFloat)});
const PackageRoutine kDocfSetPermissions = kPackage.Function(
    "DOCF_SET_PERMISSIONS", otFloat,
    {In("DOCKIND_ID$", otFloat), In("DOCEVENTKIND_ID$", otFloat), In("DOCPROP_ID$", otFloat),
     In("USERROLE_ID$", otFloat), In("PERMISSION$", otInteger)});
const PackageRoutine kDocfGetSimpleStructure = kPackage.Procedure(
    "DOCF_GET_SIMPLE_STRUCTURE", {In("DOCKIND_ID$", otFloat), Out("PROPERTIES", otCursor),
                                  Out("STATUSES", otCursor), Out("NULL_STATUS_ID", otFloat)});
const PackageRoutine kDocfGetPermRoles =
    kPackage.Function("DOCF_GET_PERM_ROLES", otCursor, {In("DOCKIND_ID$", otFloat)});
const PackageRoutine kDocfDeletePermForRole = kPackage.Procedure(
    "DOCF_DELETE_PERM_FOR_ROLE", {In("DOCKIND_ID$", otFloat), In("USERROLE_ID$", otFloat)});
const PackageRoutine kDocfDelete = kPackage.Procedure(
    "DOCF_DELETE",
    {In("DOCUMENT_ID$", otFloat), In("DEL_IMMEDIATE", otBoolean), In("SYSTEMUSER", otBoolean)});
const PackageRoutine kDocfDelete2 = kPackage.Procedure(
    "DOCF_DELETE_2",
    {In("DOCUMENT_ID$", otFloat), In("DEL_IMMEDIATE", otBoolean), In("SYSTEMUSER", otBoolean),
     In("STACK_ID$", otFloat), In("FLAG_STACK", otBoolean), In("COMMITER", otBoolean)});
const PackageRoutine kGetDoceventkindId =
    kPackage.Function("GET_DOCEVENTKIND_ID$", otFloat, {In("EVENT_NAME$", otString)});
// The one DOCUMENTS routine called without the lock.
const PackageRoutine kDocfGetDocumentStatuses2 = [] {
  PackageRoutine r = kPackage.Function(
      "DOCF_GET_DOCUMENT_STATUSES_2", otCursor,
      {In("DOC_ID$", otFloat), In("DOCKIND_ID$", otFloat), In("STATUS_ID$", otFloat)});
  r.locking = false;
  return r;
}();
const PackageRoutine kDocfSetStatus2 = kPackage.Procedure(
    "DOCF_SET_STATUS_2",
    {In("DOCUMENT_ID$", otFloat), In("DOCEVENTKIND_ID$", otFloat), Out("RESULT", otFloat),
     In("STACK", otFloat), In("FLAG_STACK", otBoolean), In("CANUSER$", otFloat),
     In("COMMITER", otBoolean), In("DEF$", otFloat), In("FLAG_RUN", otBoolean)});
const PackageRoutine kDocfGetStatusLast = kPackage.Function(
    "DOCF_GET_STATUS_LAST", otFloat,
    {In("DOCUMENT_ID$", otFloat), Out("DOCEVENT_ID$", otFloat), Out("EVENT_DATE$", otDate)});

int AsInt(const db::Value& v) { return static_cast<int>(v.AsInteger()); }

}  // namespace

db::Value TDocumentsPackage::CopyFile(const db::Value& document_id, const db::Value& docevent_id,
                                      const db::Value& new_parent) {
  return Call(kCopyFile, {document_id, docevent_id, new_parent}).result;
}

db::Value TDocumentsPackage::DocfGetStatus(const db::Value& document_id, int& docevent_id) {
  CallResult r = Call(kDocfGetStatus, {document_id});
  docevent_id = AsInt(r.outs[0]);
  return r.result;
}

db::Value TDocumentsPackage::GetArchiveRootCtItemId() {
  return Call(kGetArchiveRootCtItemId, {}).result;
}

db::Value TDocumentsPackage::GetEffectivePermissions(
    const db::Value& owner_type, const db::Value& owner_id, const db::Value& docobject_type,
    const db::Value& docobject_id, const db::Value& inherited_only, const db::Value& get_force) {
  return Call(kGetEffectivePermissions,
              {owner_type, owner_id, docobject_type, docobject_id, inherited_only, get_force})
      .result;
}

void TDocumentsPackage::GetPermissionsModifiers(const db::Value& owner_type,
                                                const db::Value& owner_id,
                                                const db::Value& docobject_type,
                                                const db::Value& docobject_id, int& perm_allow,
                                                int& perm_deny) {
  CallResult r =
      Call(kGetPermissionsModifiers, {owner_type, owner_id, docobject_type, docobject_id});
  perm_allow = AsInt(r.outs[0]);
  perm_deny = AsInt(r.outs[1]);
}

db::Value TDocumentsPackage::GetSettled(const db::Value& docevent_id) {
  return Call(kGetSettled, {docevent_id}).result;
}

void TDocumentsPackage::GetUserFolder(int& docfolder_id, int& children_count, int& permissions) {
  CallResult r = Call(kGetUserFolder, {db::Value()});
  docfolder_id = AsInt(r.outs[0]);
  children_count = AsInt(r.outs[1]);
  permissions = AsInt(r.outs[2]);
}

void TDocumentsPackage::RegisterUser(double user_id, double register_regime) {
  // Every login and every new numbered session calls it first thing on a new backend: as a
  // plain select it costs neither the block's catalog query nor its temporary function (a
  // catalog change that every other backend has to hear about).
  db::Session* session = GetSession();
  if (session == nullptr) throw db::DbError("The package wrapper has no session");
  db::Query call(session);
  kDocumentsStatements.Define(call, "RegisterUser");
  call.SetVariable("USER_ID", user_id);
  call.SetVariable("REGIME", register_regime);
  call.SetVariable("KEY", session->LogOnKey());
  call.Execute();
}

void TDocumentsPackage::SetPermissionsModifiers(
    const db::Value& owner_type, const db::Value& owner_id, const db::Value& docobject_type,
    const db::Value& docobject_id, const db::Value& perm_allow, const db::Value& perm_deny) {
  Call(kSetPermissionsModifiers,
       {owner_type, owner_id, docobject_type, docobject_id, perm_allow, perm_deny});
}

db::Value TDocumentsPackage::GetRoleId() { return Call(kGetRoleId, {}).result; }

void TDocumentsPackage::DeleteFolder(int docfolder_id) { Call(kDeleteFolder, {docfolder_id}); }

void TDocumentsPackage::MoveFolder(int docfolder_id, int new_parent) {
  Call(kMoveFolder, {docfolder_id, new_parent});
}

std::unique_ptr<db::Query> TDocumentsPackage::DocfSearch(int dockind_id,
                                                         const std::string& where_predicate) {
  return std::move(Call(kDocfSearch, {dockind_id, where_predicate}).cursors[0]);
}

db::ObjectValue TDocumentsPackage::DocfSearchXmlString(db::ObjectValue& select_statement,
                                                       const std::string& dyn_bind_element_name,
                                                       db::ObjectValue& dyn_bind_data) {
  return std::move(
      Call(kDocfSearchXmlString, {select_statement, dyn_bind_element_name, dyn_bind_data})
          .objects[0]);
}

std::unique_ptr<db::Query> TDocumentsPackage::DocfGetPermissions(int dockind_id,
                                                                 const db::Value& userrole_id) {
  return std::move(Call(kDocfGetPermissionList, {dockind_id, userrole_id}).cursors[0]);
}

int TDocumentsPackage::DocfGetPermissions(int dockind_id, const db::Value& docprop_id,
                                          const db::Value& userrole_id) {
  return AsInt(Call(kDocfGetPermissionBits, {dockind_id, docprop_id, userrole_id}).result);
}

int TDocumentsPackage::DocfSetPermissions(int dockind_id, const db::Value& doceventkind_id,
                                          const db::Value& docprop_id, int userrole_id,
                                          int permission) {
  return AsInt(
      Call(kDocfSetPermissions, {dockind_id, doceventkind_id, docprop_id, userrole_id, permission})
          .result);
}

void TDocumentsPackage::DocfGetSimpleStructure(int dockind_id,
                                               std::unique_ptr<db::Query>& properties,
                                               std::unique_ptr<db::Query>& statuses,
                                               int& null_status_id) {
  CallResult r = Call(kDocfGetSimpleStructure, {dockind_id});
  properties = std::move(r.cursors[0]);
  statuses = std::move(r.cursors[1]);
  null_status_id = AsInt(r.outs[0]);
}

std::unique_ptr<db::Query> TDocumentsPackage::DocfGetPermRoles(int dockind_id) {
  return std::move(Call(kDocfGetPermRoles, {dockind_id}).cursors[0]);
}

void TDocumentsPackage::DocfDeletePermForRole(int dockind_id, int userrole_id) {
  Call(kDocfDeletePermForRole, {dockind_id, userrole_id});
}

void TDocumentsPackage::DocfDelete(double document_id, const db::Value& del_immediate,
                                   const db::Value& systemuser) {
  Call(kDocfDelete, {document_id, del_immediate, systemuser});
}

void TDocumentsPackage::DocfDelete2(double document_id, const db::Value& del_immediate,
                                    const db::Value& systemuser, double stack_id,
                                    const db::Value& flag_stack, const db::Value& commiter) {
  Call(kDocfDelete2, {document_id, del_immediate, systemuser, stack_id, flag_stack, commiter});
}

db::Value TDocumentsPackage::GetDoceventkindId(const std::string& event_name) {
  return Call(kGetDoceventkindId, {event_name}).result;
}

std::unique_ptr<db::Query> TDocumentsPackage::DocfGetDocumentStatuses2(int doc_id, int dockind_id,
                                                                       int status_id) {
  return std::move(Call(kDocfGetDocumentStatuses2, {doc_id, dockind_id, status_id}).cursors[0]);
}

void TDocumentsPackage::DocfSetStatus2(int document_id, int doceventkind_id, int& result, int stack,
                                       const db::Value& flag_stack, double canuser,
                                       const db::Value& commiter, double def,
                                       const db::Value& flag_run) {
  CallResult r = Call(kDocfSetStatus2, {document_id, doceventkind_id, stack, flag_stack, canuser,
                                        commiter, def, flag_run});
  result = AsInt(r.outs[0]);
}

int TDocumentsPackage::DocfGetStatusLast(int document_id, int& docevent_id,
                                         db::DateTime& event_date) {
  CallResult r = Call(kDocfGetStatusLast, {document_id});
  docevent_id = AsInt(r.outs[0]);
  event_date = r.outs[1].AsDate();
  return AsInt(r.result);
}

std::vector<const PackageRoutine*> TDocumentsPackage::Routines() {
  return {&kCopyFile,
          &kDocfGetStatus,
          &kGetArchiveRootCtItemId,
          &kGetEffectivePermissions,
          &kGetPermissionsModifiers,
          &kGetSettled,
          &kGetUserFolder,
          &kRegisterUser,
          &kSetPermissionsModifiers,
          &kGetRoleId,
          &kDeleteFolder,
          &kMoveFolder,
          &kDocfSearch,
          &kDocfSearchXmlString,
          &kDocfGetPermissionBits,
          &kDocfGetPermissionList,
          &kDocfSetPermissions,
          &kDocfGetSimpleStructure,
          &kDocfGetPermRoles,
          &kDocfDeletePermForRole,
          &kDocfDelete,
          &kDocfDelete2,
          &kGetDoceventkindId,
          &kDocfGetDocumentStatuses2,
          &kDocfSetStatus2,
          &kDocfGetStatusLast};
}

}  // namespace talvex::core
