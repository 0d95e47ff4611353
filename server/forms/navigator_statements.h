#pragma once
// The statements of the navigator, the property lists and the kinds a reference allows, which
// the kernel and the document forms object both run. Each object embeds one set in its own
// statements (so they follow its current session); the table "forms navigator" is checked
// against the schema by server/tests' statement check. Permissions are the registered user's,
// in the current status of DOCUMENT_ID (all statuses when it has none).
#include <memory>
#include <string_view>
#include <vector>

#include "platform/db/query.h"

namespace talvex::forms {

struct NavigatorStatements {
  NavigatorStatements();

  // Every statement of the set.
  std::vector<db::Query*> All();

  // 1 (true) when a back reference forbids documents of DOCKIND_CHILD under DOCKIND_PARENT.
  db::Query qDocFIsDocKindCanLink;
  db::Query qDocFNavVGetKindInfo;      // a kind's shown and system names, permission (DOCKIND_ID)
  db::Query qDocFNavVGetRefPropsList;  // every property of DOCKIND_ID in display order
  db::Query qDocFNavGetDocInfo;        // a document's name, kind and permission (DOCUMENT_ID)
  db::Query qDocFNavGetRefPropsList;   // the readable reference properties (kinds 9, 12)
  // The kinds a reference property (DOCPROP_ID) allows, those with all of the bits 254 left
  // out; fails when the property has no 'Doc_RefKind' entry.
  db::Query qDocFNavGetRefInfo;
  // The readable, not deleted targets of DOCUMENT_ID's references by DOCPROP_ID, newest first.
  db::Query qDocFNavGetRefDocs;
  // The properties of DOC_TYPE that may be read in DOC_STATUS, with DOCPROP_RULE last.
  db::Query qDocFGetPropertiesList;
  // The kinds a property (DOCPROP_ID) allows for DOCF_PERMISSIONS: a reference's listed kinds
  // (none without an entry; not those whose name starts with CHR(4)), a back reference's one.
  db::Query qDocFNavGetFullRefInfo;
};

// The statement `name` of the set on `session`, for a read that leaves the object's own
// statements as they are.
std::unique_ptr<db::Query> NavigatorStatementOn(std::string_view name, db::Session& session);

}  // namespace talvex::forms
