#pragma once
// TDocumentsPackage: the wrapper of the central package DOCUMENTS (registration of the user,
// folders, permissions, statuses and searches of formalized documents). Every method but
// DocfGetDocumentStatuses2 runs under the wrapper's lock.
//
// Cursor results come as new queries holding the cursor's rows (Execute starts them again),
// object results as new instances; both belong to the caller.
//
// Arguments given as db::Value are bound as they come (NULL as SQL NULL); BOOLEAN arguments
// are db::Value too, so that NULL can reach the routine. Results "as a variant" are handed on
// as read; converted results read NULL as 0, the empty text or the date 0.
#include <memory>
#include <string>
#include <vector>

#include "platform/db/object_value.h"
#include "platform/db/query.h"
#include "platform/db/value.h"
#include "server/core/packages/package_wrapper.h"

namespace talvex::core {

class TDocumentsPackage : public PackageWrapper {
 public:
  db::Value CopyFile(const db::Value& document_id, const db::Value& docevent_id,
                     const db::Value& new_parent);
  db::Value DocfGetStatus(const db::Value& document_id, int& docevent_id);
  db::Value GetArchiveRootCtItemId();
  db::Value GetEffectivePermissions(const db::Value& owner_type, const db::Value& owner_id,
                                    const db::Value& docobject_type, const db::Value& docobject_id,
                                    const db::Value& inherited_only, const db::Value& get_force);
  void GetPermissionsModifiers(const db::Value& owner_type, const db::Value& owner_id,
                               const db::Value& docobject_type, const db::Value& docobject_id,
                               int& perm_allow, int& perm_deny);
  db::Value GetSettled(const db::Value& docevent_id);
  // DOCFOLDER_ID$ always goes as NULL; the procedure's value comes back in docfolder_id.
  void GetUserFolder(int& docfolder_id, int& children_count, int& permissions);
  // With the session's registration key (db::Session::LogOnKey).
  void RegisterUser(double user_id, double register_regime);
  void SetPermissionsModifiers(const db::Value& owner_type, const db::Value& owner_id,
                               const db::Value& docobject_type, const db::Value& docobject_id,
                               const db::Value& perm_allow, const db::Value& perm_deny);
  db::Value GetRoleId();
  void DeleteFolder(int docfolder_id);
  void MoveFolder(int docfolder_id, int new_parent);
  std::unique_ptr<db::Query> DocfSearch(int dockind_id, const std::string& where_predicate);
  // A new "T_STRING_LIST": the finished statement in pieces.
  db::ObjectValue DocfSearchXmlString(db::ObjectValue& select_statement,
                                      const std::string& dyn_bind_element_name,
                                      db::ObjectValue& dyn_bind_data);
  // The three-parameter form: the permission bits.
  int DocfGetPermissions(int dockind_id, const db::Value& docprop_id, const db::Value& userrole_id);
  // The two-parameter form: the permission rows of a role.
  std::unique_ptr<db::Query> DocfGetPermissions(int dockind_id, const db::Value& userrole_id);
  int DocfSetPermissions(int dockind_id, const db::Value& doceventkind_id,
                         const db::Value& docprop_id, int userrole_id, int permission);
  void DocfGetSimpleStructure(int dockind_id, std::unique_ptr<db::Query>& properties,
                              std::unique_ptr<db::Query>& statuses, int& null_status_id);
  std::unique_ptr<db::Query> DocfGetPermRoles(int dockind_id);
  void DocfDeletePermForRole(int dockind_id, int userrole_id);
  void DocfDelete(double document_id, const db::Value& del_immediate, const db::Value& systemuser);
  void DocfDelete2(double document_id, const db::Value& del_immediate, const db::Value& systemuser,
                   double stack_id, const db::Value& flag_stack, const db::Value& commiter);
  db::Value GetDoceventkindId(const std::string& event_name);
  // Takes no lock.
  std::unique_ptr<db::Query> DocfGetDocumentStatuses2(int doc_id, int dockind_id, int status_id);
  void DocfSetStatus2(int document_id, int doceventkind_id, int& result, int stack,
                      const db::Value& flag_stack, double canuser, const db::Value& commiter,
                      double def, const db::Value& flag_run);
  int DocfGetStatusLast(int document_id, int& docevent_id, db::DateTime& event_date);

  // The declarations of every routine the wrapper calls.
  static std::vector<const PackageRoutine*> Routines();
};

}  // namespace talvex::core
