#include "server/directory/tests/contacts_fixture.h"

namespace talvex::directory::testing {

ContactsTree AddContactsTree(int32_t base, std::string (*run)(const std::string&)) {
  ContactsTree t{base, base + 1, base + 2, base + 3, base + 4, base + 5, {}};
  const auto id = [](int32_t v) { return std::to_string(v); };
  run("insert into clients_tree (ct_item_id, parent, item_kind, display) values"
      " (" + id(t.organisation) + ", 0, 1, 'Организация " + id(base) + "'),"
      " (" + id(t.department) + ", " + id(t.organisation) + ", 5, 'Отдел'),"
      " (" + id(t.first) + ", " + id(t.department) + ", 3, 'Иванов'),"
      " (" + id(t.second) + ", " + id(t.department) + ", 3, 'Петров'),"
      " (" + id(t.empty_group) + ", " + id(t.organisation) + ", 5, 'Пустая группа'),"
      " (" + id(t.direct) + ", " + id(t.organisation) + ", 3, 'Сидоров')");
  for (const int32_t user : {t.first, t.second, t.direct}) {
    run("update contacts set login = '" + Login(user) + "', password = '" + kUserPassword +
        "', user_role = 848 where ct_item_id = " + id(user));
  }
  run("insert into doc_folders_forest (parent, docfolder_name, usercode) values"
      " (0, 'Отдел', " + id(t.department) + ")");
  run("insert into doc_permissions (docfolder_id, userrole_id, allow, deny)"
      " select f.docfolder_id, r.role, 255, 0 from doc_folders_forest f,"
      " (values (847), (848)) r (role) where f.parent = 0 and f.usercode in (1002, " +
      id(t.department) + ", " + id(t.first) + ", " + id(t.second) + ", " + id(t.direct) + ")");
  // The administrator as a contact holds bits 1 to 3 on the department's folder.
  run("insert into doc_permissions (docfolder_id, ct_item_id, allow, deny)"
      " select docfolder_id, 1002, 7, 0 from doc_folders_forest where parent = 0 and usercode = " +
      id(t.department));
  for (const int32_t contact : {1002, t.department, t.first, t.second, t.direct}) {
    t.top_folder[contact] = std::stoi(run(
        "select min(docfolder_id) from doc_folders_forest where parent = 0 and usercode = " +
        id(contact)));
  }
  return t;
}

}  // namespace talvex::directory::testing
