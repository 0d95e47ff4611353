// The contacts tree: its levels, new items, moves, departments and an item's parent.
#include "platform/db/query.h"
#include "platform/db/statement_set.h"
#include "server/core/tables/any_array.h"
#include "server/directory/packed_input.h"
#include "server/directory/user_manager.h"
#include "server/directory/user_manager_steps.h"

namespace talvex::directory {
namespace {

using db::otInteger;
using db::otString;

// The items every list of the tree shows: not deleted, of a stored kind.
#define LISTED(alias) alias ".was_deleted = 0 and " alias ".item_kind in (1, 3, 5)"

// GetClientsTreeLevel maps the stored item_kind to the client's kind (1→1, 5→2, 3→3) and adds 1
// when the joined contact has a user_role; for example, stored kind 3 with a role gives 4.
// child_count counts only listed children. The coalesce lets items with no contact row pass the
// '<удален>' login filter. InsertContact maps the client's kind back (1→1, 2→5, 3→3); any other
// kind yields NULL.
const db::StatementSet kTree("contacts tree", {
    {"GetClientsTreeLevel",
     "select ct.ct_item_id,"
     "       case ct.item_kind when 1 then 1 when 5 then 2 when 3 then 3 end"
     "         + case when c.user_role is null then 0 else 1 end as item_kind,"
     "       ct.display,"
     "       (select count(*) from clients_tree k where k.parent = ct.ct_item_id and " LISTED(
         "k") ") as child_count,"
              "       c.login"
              "  from clients_tree ct left join contacts c on c.ct_item_id = ct.ct_item_id"
              " where ct.parent = :PARENT and " LISTED(
                  "ct") "   and coalesce(c.login, '*') not like '<удален>%'"
                        " order by ct.ct_item_id",
     {{"PARENT", otInteger}}},
    {"InsertContact",
     "insert into clients_tree (parent, item_kind, display)"
     " values (:PARENT,"
     "         case cast(:ITEM_KIND as integer) when 1 then 1 when 2 then 5 when 3 then 3 end,"
     "         :DISPLAY)"
     " returning ct_item_id into :CT_ITEM_ID",
     {{"PARENT", otInteger},
      {"ITEM_KIND", otInteger},
      {"DISPLAY", otString},
      {"CT_ITEM_ID", otInteger}}},
    {"UpdateContactParent",
     "update clients_tree set parent = :PARENT where ct_item_id = :CT_ITEM_ID",
     {{"PARENT", otInteger}, {"CT_ITEM_ID", otInteger}}},
    {"GetDepartmentInfo",
     "select display, notes from clients_tree where ct_item_id = :CT_ITEM_ID and was_deleted = "
     "0",
     {{"CT_ITEM_ID", otInteger}}},
    {"UpdateDepartment",
     "update clients_tree set display = :DISPLAY, notes = :NOTES where ct_item_id = "
     ":CT_ITEM_ID",
     {{"DISPLAY", otString}, {"NOTES", otString}, {"CT_ITEM_ID", otInteger}}},
    {"GetClientOwner",
     "select parent from clients_tree t where t.ct_item_id = :CT_ITEM_ID and " LISTED("t"),
     {{"CT_ITEM_ID", otInteger}}},
});

#undef LISTED

}  // namespace

using namespace contacts;

// The column kinds follow the select: id, translated kind as a byte, display, child count and
// login. Rows are ordered by ct_item_id.
int32_t TUserManager::GetClientsTreeLevel(int32_t parent, Variant& list) {
  return Read(
      registration_, "SQL Ошибка при получении списка из таблицы контактов на текущем уровне : ",
      [&](db::Session& session) {
        db::Query q(&session);
        kTree.Define(q, "GetClientsTreeLevel");
        q.SetVariable("PARENT", parent);
        return ListOrNotFound(
            q, {core::akInteger, core::akByte, core::akString, core::akInteger, core::akString},
            list);
      });
}

// The query lives outside the body so that its CT_ITEM_ID output survives Write's commit.
// ct_item_id is assigned only when the result is kOk.
int32_t TUserManager::InsertContact(int32_t parent, int32_t item_kind, const std::string& display,
                                    int32_t& ct_item_id) {
  db::Query q;
  const int32_t result =
      Write(registration_,
            "SQL Ошибка при добавлении записи в таблицу контактов : ", [&](db::Session& session) {
              q.SetSession(&session);
              kTree.Define(q, "InsertContact");
              q.SetVariable("PARENT", parent);
              q.SetVariable("ITEM_KIND", item_kind);
              q.SetVariable("DISPLAY", display);
              q.Execute();
            });
  // The returning clause filled CT_ITEM_ID during Execute. It is read only after the commit
  // succeeded.
  if (result == kOk) ct_item_id = static_cast<int32_t>(q.GetVariable("CT_ITEM_ID").AsInteger());
  return result;
}

// This only rewrites the parent column. The item's kind and deletion state are not checked, and
// Write commits it.
int32_t TUserManager::UpdateContactParent(int32_t ct_item_id, int32_t parent) {
  return Write(registration_,
               "SQL Ошибка при изменении записи в таблице контактов : ", [&](db::Session& session) {
                 db::Query q(&session);
                 kTree.Define(q, "UpdateContactParent");
                 q.SetVariable("PARENT", parent);
                 q.SetVariable("CT_ITEM_ID", ct_item_id);
                 q.Execute();
               });
}

// This filters only on was_deleted, not on item kind, so any undeleted item's display and notes
// are returned as two string columns.
int32_t TUserManager::GetDepartmentInfo(int32_t ct_item_id, Variant& list) {
  return Read(registration_,
              "SQL Ошибка при получении информации о подразделении : ", [&](db::Session& session) {
                db::Query q(&session);
                kTree.Define(q, "GetDepartmentInfo");
                q.SetVariable("CT_ITEM_ID", ct_item_id);
                return ListOrNotFound(q, {core::akString, core::akString}, list);
              });
}

// Row 0 of the packed list supplies display (column 0) and notes (column 1). The update matches
// ct_item_id alone, regardless of was_deleted.
int32_t TUserManager::UpdateDepartment(int32_t ct_item_id, const Variant& list) {
  return Write(registration_, "SQL Ошибка при изменении записи в таблице дерева клиентов : ",
               [&](db::Session& session) {
                 const PackedInput input(list);
                 db::Query q(&session);
                 kTree.Define(q, "UpdateDepartment");
                 q.SetVariable("DISPLAY", input.Text(0, 0));
                 q.SetVariable("NOTES", input.Text(0, 1));
                 q.SetVariable("CT_ITEM_ID", ct_item_id);
                 q.Execute();
               });
}

// parent is written only on kOk. An id that is missing, deleted or not of kind 1, 3 or 5 finds no
// row and answers kNotFound.
int32_t TUserManager::GetClientOwner(int32_t ct_item_id, int32_t& parent) {
  return Read(registration_,
              "SQL Ошибка при получении родителя контакта : ", [&](db::Session& session) {
                db::Query q(&session);
                kTree.Define(q, "GetClientOwner");
                q.SetVariable("CT_ITEM_ID", ct_item_id);
                q.Execute();
                // Eof right after Execute means the select returned no row.
                if (q.Eof()) return kNotFound;
                parent = static_cast<int32_t>(q.Field(0).AsInteger());
                return kOk;
              });
}

}  // namespace talvex::directory
