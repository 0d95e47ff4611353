#pragma once
// A role's permission values on a document kind, as the kernel and the document forms object
// both read them through their own DOCUMENTS wrapper (so on their current session). The kernel
// reads the registered user's own role, the document forms object the role its dialog names.
#include <cstdint>

#include "platform/db/value.h"
#include "server/core/tables/any_array.h"

namespace talvex::core {
class TDocumentsPackage;
}

namespace talvex::forms {

// The registered user's permission value on a kind over all statuses, its low 8 bits. Throws
// what the database throws.
int32_t KindPermissionByte(core::TDocumentsPackage& documents, int32_t dockind_id);

// The permission rows of a role on a kind, split by whether they name a property: the kind's
// rows (status, permission) and the properties' (status, property, permission). A row without
// a status reads 0 there. Throws what the database throws.
struct RolePermissionTables {
  core::TAnyArray kind_rows;
  core::TAnyArray property_rows;
};
RolePermissionTables RolePermissions(core::TDocumentsPackage& documents, int32_t dockind_id,
                                     const db::Value& userrole_id);

}  // namespace talvex::forms
