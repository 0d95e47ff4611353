/*
 * Reads a document kind's permission values through the caller's DOCUMENTS wrapper. It offers
 * either one masked permission byte for the registered user, or a role's rows split into two typed
 * tables by whether a row names a property.
 */
#include "server/forms/kind_permissions.h"

#include <memory>

#include "platform/db/query.h"
#include "server/core/packages/documents_package.h"

namespace talvex::forms {

int32_t KindPermissionByte(core::TDocumentsPackage& documents, int32_t dockind_id) {
  // The two null values leave status and property open. The mask keeps bits 0 to 7, so 0x1234
  // gives 0x34.
  return documents.DocfGetPermissions(dockind_id, db::Value(), db::Value()) & 0xFF;
}

RolePermissionTables RolePermissions(core::TDocumentsPackage& documents, int32_t dockind_id,
                                     const db::Value& userrole_id) {
  std::unique_ptr<db::Query> rows = documents.DocfGetPermissions(dockind_id, userrole_id);
  rows->Execute();
  RolePermissionTables tables{
      core::TAnyArray::CreateTyped({core::akInteger, core::akInteger}, core::NullAware::kOn),
      core::TAnyArray::CreateTyped({core::akInteger, core::akInteger, core::akInteger},
                                   core::NullAware::kOn)};
  const auto field = [&](int index) {
    return static_cast<int32_t>(rows->Field(index).AsInteger());
  };
  for (; !rows->Eof(); rows->Next()) {
    // Field 1 is the property id. When it is null the row is kind-wide, and that column is dropped
    // from the two-column table.
    if (rows->FieldIsNull(1)) {
      tables.kind_rows.AddRow({field(0), field(2)});
    } else {
      tables.property_rows.AddRow({field(0), field(1), field(2)});
    }
  }
  return tables;
}

}  // namespace talvex::forms
