#include "server/archive/permission_owners.h"

#include <utility>

#include "platform/db/query.h"
#include "platform/db/statement_set.h"
#include "server/core/tables/any_array.h"
#include "server/core/tables/query_table.h"

namespace talvex::archive {
namespace {

const db::StatementSet kPermissionOwners("archive permission owners", {
    {"QGetPermOwnersLevel",
     "select c.ct_item_id, case c.item_kind when 5 then 2 else c.item_kind end as item_kind,"
     " c.display,"
     " case when exists (select 1 from clients_tree k where k.parent = c.ct_item_id"
     " and k.item_kind in (0, 1, 3, 5)) then 1 else 0 end as has_children"
     " from clients_tree c where c.parent = :PARENT and c.item_kind in (0, 1, 3, 5)",
     {{"PARENT", db::otInteger}}},
});

}  // namespace

int32_t PermOwnersLevel(db::Session& session, int32_t parent, Variant& list) {
  db::Query q(&session);
  kPermissionOwners.Define(q, "QGetPermOwnersLevel");
  q.SetVariable("PARENT", parent);
  Variant level;
  const int32_t rows = core::QueryToAnyArray(
      q, {core::akInteger, core::akByte, core::akString, core::akByte}, level);
  if (rows > 0) list = std::move(level);
  return rows;
}

}  // namespace talvex::archive
