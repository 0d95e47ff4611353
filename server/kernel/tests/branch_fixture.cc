#include "server/kernel/tests/branch_fixture.h"

#include <string>

#include "platform/db/query.h"
#include "server/kernel/tests/kernel_server.h"

namespace talvex::kernel::testing {

void AddBranchContacts() {
  KernelServer& server = KernelServer::Get();
  for (const std::string& sql : {
           std::string("insert into clients_tree (ct_item_id, parent, item_kind, display, notes)"
                       " values (2000, 0, 1, 'Холдинг', 'Холдинг'),"
                       " (2001, 2000, 1, 'Отдел А', 'Отдел А'), (2002, 2000, 1, 'Отдел Б', 'Отдел Б'),"
                       " (2011, 2001, 2, 'Иванов', null), (2012, 2001, 2, 'Сидоров', null),"
                       " (2021, 2002, 2, 'Пётр', null) on conflict do nothing"),
           "insert into contacts (ct_item_id, login, password, user_role, last_name, first_name,"
           " middle_name) values (2011, 'ivanov', '" + std::string(kIvanovPassword) +
               "', 847, 'Иванов', 'Иван', 'Иванович'),"
               " (2012, 'sidorov', null, 847, 'Сидоров', null, null),"
               " (2021, 'pyotr', null, 847, null, 'Пётр', null) on conflict (ct_item_id) do nothing",
       }) {
    db::Query q(&server.Db());
    q.SetSQL(sql);
    q.Execute();
  }
  server.Db().Commit();
}

}  // namespace talvex::kernel::testing
