// The administrator's monitor: connected clients with the machine's memory figures, one
// client's details and protocol, the forced end of a client's database sessions and the
// configured database services.
#include <string>
#include <utility>

#include "platform/db/query.h"
#include "platform/db/statement_set.h"
#include "server/core/memory/memory_status.h"
#include "server/core/sessions/session_manager.h"
#include "server/core/tables/any_array.h"
#include "server/core/users/users_registry.h"
#include "server/kernel/kernel.h"
#include "server/kernel/kernel_operation.h"
#include "server/kernel/kernel_status.h"

namespace talvex::kernel {
namespace {

constexpr char kUserListFailure[] = "162. Ошибка при получении списка пользователей : ";

// Ends the database sessions labelled with the client's action text; kill_user_sessions
// keeps to this server's client sessions (schema/functions/kill_user_sessions.sql).
const db::StatementSet kUsers("users", {
    {"KillUser", "select kill_user_sessions(:ACTION, :SERVERSID) from dual",
     {{"ACTION", db::otString}, {"SERVERSID", db::otInteger}}},
});

}  // namespace

int32_t TKernel::GetUsrList(Variant& list, Variant& listmem) {
  return RunOperation(*this, kUserListFailure, kKernelFailure, [&] {
    Variant users = FUsrMgr->GetUserList().SaveToVariant(true);
    listmem = core::MemoryStatusRow(core::ReadMemoryStatus(), true);
    list = std::move(users);
    return kOk;
  });
}

int32_t TKernel::GetUsrInfo(int32_t user_id, const std::string& /*ip: not used*/, Variant& list) {
  return RunOperation(*this, kUserListFailure, kKernelFailure, [&] {
    list = FUsrMgr->GetUserInfo(user_id).SaveToVariant(true);
    return kOk;
  });
}

int32_t TKernel::DropUser(const std::string& action) {
  return RunOperation(*this, " [удаление пользователя] : ", kSqlError, [&] {
    db::Query q(&CurrentSession());
    kUsers.Define(q, "KillUser");
    q.SetVariable("ACTION", action);
    q.SetVariable("SERVERSID", Sessions().MainSid());
    q.Execute();
    return kOk;
  });
}

int32_t TKernel::GetConnectionList(Variant& list) {
  return RunOperation(*this, "Не могу получить список подключений: ", kSqlError, [&] {
    core::TAnyArray table = core::TAnyArray::CreateTyped({core::akString, core::akInteger},
                                                         core::NullAware::kOn);
    for (const core::TSConnect& service : Sessions().Services()) {
      table.AddRow({service.Descr.c_str(), static_cast<int32_t>(service.Index)});
    }
    list = table.SaveToVariant(true);
    return kOk;
  });
}

}  // namespace talvex::kernel
