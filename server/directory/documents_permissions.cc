// The documents object's permission modifiers: the allow and deny bits that roles (owner type
// 0) and contacts (1) have on folders (object type 0) and documents (any other), with the
// permissions each inherits from the folders above. Failures go to the server log.
#include <string>

#include "platform/db/query.h"
#include "platform/db/session.h"
#include "platform/db/statement_set.h"
#include "server/core/packages/documents_package.h"
#include "server/core/tables/any_array.h"
#include "server/core/users/users_registry.h"
#include "server/directory/documents.h"

namespace talvex::directory {
namespace {

using db::otInteger;

// Both unions' halves ask for the inherited permissions of their owner on the object the call
// names, as DOCUMENTS.GET_EFFECTIVE_PERMISSIONS gives them (inherited only, computed afresh).
const db::StatementSet kPermissions("documents permissions", {
    {"ModifiersList",
     "select 0 owner_type, p.userrole_id owner_id,"
     "       get_vocab_value_by_valueid(get_vocab_id('Contact_Role'), p.userrole_id) owner_descr,"
     "       p.allow, p.deny,"
     "       documents.get_effective_permissions(0, p.userrole_id, :DOCOBJECT_TYPE,"
     "                                           :DOCOBJECT_ID, 1, true) inherited"
     "  from doc_permissions p"
     " where p.userrole_id is not null and p.ct_item_id is null"
     "   and (p.document_id = :DOCUMENT_ID or p.docfolder_id = :DOCFOLDER_ID)"
     " union "
     "select 1, p.ct_item_id, c.display, p.allow, p.deny,"
     "       documents.get_effective_permissions(1, p.ct_item_id, :DOCOBJECT_TYPE,"
     "                                           :DOCOBJECT_ID, 1, true)"
     "  from doc_permissions p join clients_tree c on c.ct_item_id = p.ct_item_id"
     " where p.userrole_id is null"
     "   and (p.document_id = :DOCUMENT_ID or p.docfolder_id = :DOCFOLDER_ID)"
     " order by 1, 2",
     {{"DOCOBJECT_TYPE", otInteger}, {"DOCOBJECT_ID", otInteger}, {"DOCUMENT_ID", otInteger},
      {"DOCFOLDER_ID", otInteger}}},
});

// Object type code 0 names a folder; every other code is taken as a document.
constexpr int kFolder = 0;

// The client sends the types as the characters of codes 0, 1 ...
int32_t Code(char c) { return static_cast<unsigned char>(c); }

}  // namespace

// Lists every role and contact modifier set on one folder or document, each with the permissions
// that owner inherits on it.
int32_t TDocuments::GetPermModifiersList(char docobject_type, int32_t docobject_id,
                                         Variant& list) {
  return Run({"Error during GetPermModifiersList : ", OperationFailure::Line::kServerLog},
             [&](db::Session& session) {
               // The object's id goes to the side its type picks and -1 to the other. For example,
               // type code 1 with id 42 binds DOCUMENT_ID 42 and DOCFOLDER_ID -1, so the where
               // clause's or matches that document's rows, while DOCOBJECT_TYPE and DOCOBJECT_ID
               // reach GET_EFFECTIVE_PERMISSIONS unchanged.
               const bool folder = Code(docobject_type) == kFolder;
               db::Query q(&session);
               kPermissions.Define(q, "ModifiersList");
               q.SetVariable("DOCOBJECT_TYPE", Code(docobject_type));
               q.SetVariable("DOCOBJECT_ID", docobject_id);
               q.SetVariable("DOCUMENT_ID", folder ? -1 : docobject_id);
               q.SetVariable("DOCFOLDER_ID", folder ? docobject_id : -1);
               using namespace core;
               // The kinds follow the union's columns: owner type as a byte, owner id,
               // description, allow, deny, inherited. Rows come ordered by owner type, then owner
               // id, so roles come before contacts.
               return ListOrNotFound(
                   q, {akByte, akInteger, akString, akInteger, akInteger, akInteger}, list);
             });
}

int32_t TDocuments::GetPermModifiers(char owner_type, int32_t owner_id, char docobject_type,
                                     int32_t docobject_id, int32_t& allow, int32_t& deny,
                                     int32_t& inheritance) {
  // Nothing is written here, so the session goes unused and there is no commit.
  return Run({"Error during GetPermModifiers : ", OperationFailure::Line::kServerLog},
             [&](db::Session&) {
               // Both type characters become their codes once and then serve both package calls.
               const db::Value owner(Code(owner_type)), object(Code(docobject_type));
               // The package fills plain ints, which are copied into the int32_t outputs only
               // after it returns.
               int perm_allow = 0, perm_deny = 0;
               package_->GetPermissionsModifiers(owner, db::Value(owner_id), object,
                                                 db::Value(docobject_id), perm_allow, perm_deny);
               allow = perm_allow;
               deny = perm_deny;
               // Passing 1 and true, as the list query's GET_EFFECTIVE_PERMISSIONS call does,
               // makes this single-owner answer match the inherited column of
               // GetPermModifiersList.
               inheritance = static_cast<int32_t>(
                   package_
                       ->GetEffectivePermissions(owner, db::Value(owner_id), object,
                                                 db::Value(docobject_id), db::Value(1),
                                                 db::Value(true))
                       .AsInteger());
               return kOk;
             });
}

int32_t TDocuments::SetPermModifiers(char owner_type, int32_t owner_id, char docobject_type,
                                     int32_t docobject_id, int32_t allow, int32_t deny) {
  return Run({"Error during SetPermModifiers : ", OperationFailure::Line::kServerLog},
             [&](db::Session& session) {
               package_->SetPermissionsModifiers(db::Value(Code(owner_type)), db::Value(owner_id),
                                                 db::Value(Code(docobject_type)),
                                                 db::Value(docobject_id), db::Value(allow),
                                                 db::Value(deny));
               // Commit comes before the log line, so the change stays committed even if logging
               // it fails afterwards.
               session.Commit();
               if (core::UsrMgr() != nullptr) {
                 // The line is logged only while a users registry exists. It carries the owner id,
                 // and the object type goes as its decimal code, for example "1".
                 core::UsrMgr()->LogUser(
                     registration_.user_num(),
                     "Permissions. Изменение доступа для роли " + std::to_string(owner_id), -1,
                     &session, std::to_string(Code(docobject_type)));
               }
               return kOk;
             });
}

}  // namespace talvex::directory
