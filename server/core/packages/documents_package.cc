#include "server/core/packages/documents_package.h"

namespace talvex::core {

namespace {

using enum BindType;

const PackageDecl kPackage{"DOCUMENTS", true};

const PackageRoutine kCopyFile = kPackage.Function(
    "COPY_FILE", kFloat,
    {In("DOCUMENT_ID$", kFloat), In("DOCEVENT_ID$", kFloat), In("NEW_PARENT$", kFloat)});
const PackageRoutine kDocfGetStatus = kPackage.Function(
    "DOCF_GET_STATUS", kFloat, {In("DOCUMENT_ID$", kFloat), Out("DOCEVENT_ID$", kFloat)});
const PackageRoutine kGetArchiveRootCtItemId =
    kPackage.Function("GET_ARCHIVE_ROOT_CT_ITEM_ID", kFloat, {});
const PackageRoutine kGetEffectivePermissions = kPackage.Function(
    "GET_EFFECTIVE_PERMISSIONS", kFloat,
    {In("OWNER_TYPE", kInteger), In("OWNER_ID", kFloat), In("DOCOBJECT_TYPE", kInteger),
     In("DOCOBJECT_ID", kFloat), In("INHERITED_ONLY", kFloat), In("GET_FORCE", kBoolean)});
const PackageRoutine kGetPermissionsModifiers = kPackage.Procedure(
    "GET_PERMISSIONS_MODIFIERS",
    {In("OWNER_TYPE", kInteger), In("OWNER_ID", kFloat), In("DOCOBJECT_TYPE", kInteger),
     In("DOCOBJECT_ID", kFloat), Out("PERM_ALLOW", kFloat), Out("PERM_DENY", kFloat)});
const PackageRoutine kGetSettled =
    kPackage.Function("GET_SETTLED", kFloat, {In("DOCEVENT_ID$", kFloat)});
const PackageRoutine kGetUserFolder = kPackage.Procedure(
    "GET_USER_FOLDER",
    {InOut("DOCFOLDER_ID$", kFloat), Out("CHILDREN_COUNT", kFloat), Out("PERMISSIONS", kFloat)});
const PackageRoutine kRegisterUser =
    kPackage.Procedure("REGISTER_USER", {In("USER_ID$", kFloat), In("REGISTER_REGIME$", kFloat)});
const PackageRoutine kSetPermissionsModifiers = kPackage.Procedure(
    "SET_PERMISSIONS_MODIFIERS",
    {In("OWNER_TYPE", kInteger), In("OWNER_ID", kFloat), In("DOCOBJECT_TYPE", kInteger),
     In("DOCOBJECT_ID", kFloat), In("PERM_ALLOW", kFloat), In("PERM_DENY", kFloat)});
const PackageRoutine kGetRoleId = kPackage.Function("GET_ROLE_ID", kFloat, {});
const PackageRoutine kDeleteFolder =
    kPackage.Procedure("DELETE_FOLDER", {In("DOCFOLDER_ID$", kFloat)});
const PackageRoutine kMoveFolder =
    kPackage.Procedure("MOVE_FOLDER", {In("DOCFOLDER_ID$", kFloat), In("NEW_PARENT$", kFloat)});
const PackageRoutine kDocfSearch = kPackage.Function(
    "DOCF_SEARCH", kCursor, {In("DOCKIND_ID", kFloat), In("WHERE_PREDICATE", kString)});
const PackageRoutine kDocfSearchXmlString = kPackage.ObjectFunction(
    "DOCF_SEARCH_XML_STRING", "T_STRING_LIST",
    {CallerObject("SELECT_STATEMENT", "T_STRING_LIST"), In("DYN_BIND_ELEMENT_NAME", kString),
     CallerObject("DYN_BIND_DATA", "T_DOCF_SEARCH_DYN_BIND_DATA")});
const PackageRoutine kDocfGetPermissionBits = kPackage.Function(
    "DOCF_GET_PERMISSIONS", kInteger,
    {In("DOCKIND_ID$", kFloat), In("DOCPROP_ID$", kFloat), In("USERROLE_ID$", kFloat)});
const PackageRoutine kDocfGetPermissionList = kPackage.Function(
    "DOCF_GET_PERMISSIONS", kCursor, {In("DOCKIND_ID$", kFloat), In("USERROLE_ID$", kFloat)});
const PackageRoutine kDocfSetPermissions = kPackage.Function(
    "DOCF_SET_PERMISSIONS", kFloat,
    {In("DOCKIND_ID$", kFloat), In("DOCEVENTKIND_ID$", kFloat), In("DOCPROP_ID$", kFloat),
     In("USERROLE_ID$", kFloat), In("PERMISSION$", kInteger)});
const PackageRoutine kDocfGetSimpleStructure = kPackage.Procedure(
    "DOCF_GET_SIMPLE_STRUCTURE", {In("DOCKIND_ID$", kFloat), Out("PROPERTIES", kCursor),
                                  Out("STATUSES", kCursor), Out("NULL_STATUS_ID", kFloat)});
const PackageRoutine kDocfGetPermRoles =
    kPackage.Function("DOCF_GET_PERM_ROLES", kCursor, {In("DOCKIND_ID$", kFloat)});
const PackageRoutine kDocfDeletePermForRole = kPackage.Procedure(
    "DOCF_DELETE_PERM_FOR_ROLE", {In("DOCKIND_ID$", kFloat), In("USERROLE_ID$", kFloat)});
const PackageRoutine kDocfDelete = kPackage.Procedure(
    "DOCF_DELETE",
    {In("DOCUMENT_ID$", kFloat), In("DEL_IMMEDIATE", kBoolean), In("SYSTEMUSER", kBoolean)});
const PackageRoutine kDocfDelete2 =
    kPackage.Procedure("DOCF_DELETE_2", {In("DOCUMENT_ID$", kFloat), In("DEL_IMMEDIATE", kBoolean),
                                         In("SYSTEMUSER", kBoolean), In("STACK_ID$", kFloat),
                                         In("FLAG_STACK", kBoolean), In("COMMITER", kBoolean)});
const PackageRoutine kGetDoceventkindId =
    kPackage.Function("GET_DOCEVENTKIND_ID$", kFloat, {In("EVENT_NAME$", kString)});
// The one DOCUMENTS routine called without the lock.
const PackageRoutine kDocfGetDocumentStatuses2 = [] {
  PackageRoutine r = kPackage.Function(
      "DOCF_GET_DOCUMENT_STATUSES_2", kCursor,
      {In("DOC_ID$", kFloat), In("DOCKIND_ID$", kFloat), In("STATUS_ID$", kFloat)});
  r.locking = false;
  return r;
}();
const PackageRoutine kDocfSetStatus2 = kPackage.Procedure(
    "DOCF_SET_STATUS_2",
    {In("DOCUMENT_ID$", kFloat), In("DOCEVENTKIND_ID$", kFloat), Out("RESULT", kFloat),
     In("STACK", kFloat), In("FLAG_STACK", kBoolean), In("CANUSER$", kFloat),
     In("COMMITER", kBoolean), In("DEF$", kFloat), In("FLAG_RUN", kBoolean)});
const PackageRoutine kDocfGetStatusLast = kPackage.Function(
    "DOCF_GET_STATUS_LAST", kFloat,
    {In("DOCUMENT_ID$", kFloat), Out("DOCEVENT_ID$", kFloat), Out("EVENT_DATE$", kDate)});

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
  Call(kRegisterUser, {user_id, register_regime});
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
