// The administrator's monitor: connected clients with the machine's memory figures, one
// client's details and protocol, the forced end of a client's database sessions and the
// configured database services.
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/db/query.h"
#include "platform/db/statement_set.h"
#include "server/core/log/client_text.h"
#include "server/core/memory/memory_status.h"
#include "server/core/sessions/guard_step.h"
#include "server/core/sessions/session_manager.h"
#include "server/core/tables/any_array.h"
#include "server/core/users/users_registry.h"
#include "server/kernel/kernel.h"
#include "server/kernel/kernel_operation.h"
#include "server/kernel/kernel_status.h"

namespace talvex::kernel {
namespace {

constexpr char kUserListFailure[] = "162. Ошибка при получении списка пользователей : ";

// Ends the backends SIDS (an integer array's text) on a guard session: those of them that are
// client backends of the database (schema/functions/kill_user_sessions.sql).
const db::StatementSet kGuardedUsers("guarded users", {
    {"KillUser", "select kill_user_sessions(cast(:SIDS as integer[]))", {{"SIDS", db::otString}}},
});

// The user_log row id that DropUser's action text names: its decimal digits alone, else 0.
int32_t UlogIdOf(const std::string& action) {
  if (action.empty() || action.size() > 9) return 0;
  for (const char c : action) {
    if (c < '0' || c > '9') return 0;
  }
  return std::stoi(action);
}

// {1,2,3}: PostgreSQL's text of an integer array.
std::string ArrayText(const std::vector<int>& values) {
  std::string text = "{";
  for (const int value : values) text += (text.size() > 1 ? "," : "") + std::to_string(value);
  return text + "}";
}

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
    // The action text is a registration's user_log row id, as its sessions' labels show it;
    // the registry knows this server's registrations by it, and the session manager the
    // backends it opened for each. Another user's registration is the administrators' to end.
    const int client = FUsrMgr->FindActiveByUlogId(UlogIdOf(action));
    if (client < 0) return kOk;  // no registration of this server: no session of it to end
    if (UserRoleId() != kAdministratorsRole && FUsrMgr->GetUserId(client) != FUserId) {
      throw std::runtime_error("регистрация " + core::ClientText(action) +
                               " не принадлежит пользователю; регистрации других"
                               " пользователей завершает только администратор");
    }
    const std::vector<int> backends = Sessions().BackendsOf(client);
    if (backends.empty()) return kOk;
    core::OnGuardSession(Sessions(), FSchemaID, [&](db::Session& guard) {
      db::Query q(&guard);
      kGuardedUsers.Define(q, "KillUser");
      q.SetVariable("SIDS", ArrayText(backends));
      q.Execute();
    });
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
