// The administration lists: the servers on this database, the connected users with their
// database sessions and the machine's memory, one registration's events, past logins and the
// users of the caller's branch of the contacts tree. They run on the current session (the
// server list on the server's main session) and never end a transaction.
#include <exception>
#include <functional>
#include <string>

#include "platform/db/query.h"
#include "platform/text/clock.h"
#include "server/core/host/notvisi_host.h"
#include "server/core/log/log_file.h"
#include "server/core/memory/memory_status.h"
#include "server/core/tables/any_array.h"
#include "server/core/users/users_registry.h"
#include "server/kernel/kernel.h"
#include "server/kernel/kernel_status.h"
#include "server/kernel/list_rows.h"
#include "server/kernel/user_list_statements.h"

namespace talvex::kernel {
namespace {

using core::akDateTime;
using core::akInteger;
using core::akString;

// The users list: 13 columns, the uptime counted from DATE_LOGON. `before_row` runs before
// each row with the number of rows added so far.
int32_t UsersList(db::Query& q, Variant& out,
                  const std::function<void(int32_t)>& before_row = nullptr) {
  return RowsToList(
      q,
      {akInteger, akInteger, akString, akDateTime, akString, akString, akString, akString,
       akString, akString, akString, akString, akInteger},
      [&](core::TAnyArray& list) {
        if (before_row) before_row(list.Count());
        const double logon = DateSerial(q, "DATE_LOGON");
        list.AddRow({IntField(q, "SERVERSID"), IntField(q, "CT_ITEM_ID"), TextField(q, "IP"),
                     Variant::Date(logon), TextField(q, "LOGIN"), TextField(q, "NAME"),
                     TextField(q, "ROLE_NAME"), TextField(q, "CLIENT_INFO"),
                     TextField(q, "ACTION"), TextField(q, "STATUS"),
                     core::UptimeText(logon, text::Now()), TextField(q, "FILE_NAME"),
                     IntField(q, "SID")});
      },
      out);
}

}  // namespace

int32_t TKernel::GetServerList(Variant& list) {
  list = Variant();
  if (!Registered()) return kSqlEof;
  MarkActivity();
  core::TNotVisiHost* host = core::TNotVisiHost::Instance();
  db::Query q(host != nullptr ? &host->MainOracleSession : nullptr);
  try {
    q.SetSQL(user_sql::kServerList);
    RowsToList(
        q, {akInteger, akString, akDateTime, akString, akString},
        [&q](core::TAnyArray& rows) {
          const double logon = DateSerial(q, "LOGON_TIME");
          rows.AddRow({IntField(q, "SID"), TextField(q, "ACTION"), Variant::Date(logon),
                       core::UptimeText(logon, text::Now()), TextField(q, "MACHINE")});
        },
        list);
    return kOk;
  } catch (const std::exception&) {
    core::LogMessage(">>>>>>>>>>>> Ошибка при определении списка запущенных серверов", '!');
    return kSqlError;
  }
}

int32_t TKernel::GetUserListAll(Variant& list, Variant& listmem, Variant& listsession) {
  list = Variant();
  listmem = Variant();
  listsession = Variant();
  if (!Registered()) return kSqlEof;
  MarkActivity();
  db::Query q(&CurrentSession());
  try {
    WriteUserProtocol("QGetUserListAll : 1");
    WriteUserProtocol("while : 2");
    q.SetSQL(user_sql::kUserListAll);
    UsersList(q, list, [this](int32_t added) {
      WriteUserProtocol("LoginTime : 3");
      WriteUserProtocol("dd : 4");
      WriteUserProtocol("hh : 4");
      WriteUserProtocol("aa.Add : " + std::to_string(added));
    });
    WriteUserProtocol("QGetUserSessions : 2");
    q.SetSQL(user_sql::kUserSessions);
    UsersList(q, listsession);
    WriteUserProtocol("ProcessID : 3");
    listmem = core::MemoryStatusRow(core::ReadMemoryStatus(), true);
    return kOk;
  } catch (const std::exception& e) {
    WriteUserProtocol(std::string("Ошибка при получении списка активных пользователей : ") +
                      e.what());
    return kSqlError;
  }
}

int32_t TKernel::GetUserListInfo(int32_t ulog_id, Variant& list) {
  list = Variant();
  if (!Registered()) return kSqlEof;
  MarkActivity();
  db::Query q(&CurrentSession());
  try {
    q.SetSQL(user_sql::kUserInfoList);
    q.DeclareVariable("ULOG_ID", db::otInteger);
    q.SetVariable("ULOG_ID", ulog_id);
    RowsToList(
        q,
        {akInteger, akDateTime, akString, akString, akInteger, akString, akString, akString,
         akString},
        [&q](core::TAnyArray& rows) {
          rows.AddRow({IntField(q, "SID"), DateField(q, "EVENT_START_DATE"),
                       TextField(q, "ACTION_NAME"), TextField(q, "OBJECT_NAME"),
                       IntField(q, "DOCUMENT_ID"), TextField(q, "CLIENT_INFO"),
                       TextField(q, "ACTION"), TextField(q, "LOCKWAIT"), TextField(q, "STATUS")});
        },
        list);
    return kOk;
  } catch (const std::exception& e) {
    WriteUserProtocol(std::string("Ошибка при получении информации о пользователе : ") +
                      e.what());
    return kSqlError;
  }
}

int32_t TKernel::GetUserListArchive(double start_date, double finish_date,
                                    const std::string& subst, Variant& list) {
  list = Variant();
  if (!Registered()) return kSqlEof;
  MarkActivity();
  db::Query q(&CurrentSession());
  try {
    q.SetSQL(user_sql::kUserArchive);
    q.DeclareVariable("START_DATE", db::otDate);
    q.DeclareVariable("FINISH_DATE", db::otDate);
    q.DeclareSubstitution("SUBST");
    q.SetVariable("START_DATE", db::DateTime{start_date});
    q.SetVariable("FINISH_DATE", db::DateTime{finish_date});
    q.SetVariable("SUBST", subst);
    // The condition is the client's own SQL: it may narrow or order the rows, never write.
    q.SetReadOnly(true);
    RowsToList(
        q,
        {akInteger, akInteger, akString, akDateTime, akDateTime, akString, akString, akString,
         akString, akString},
        [&q](core::TAnyArray& rows) {
          const double logon = DateSerial(q, "DATE_LOGON");
          const double logoff = DateSerial(q, "DATE_LOGOFF");
          rows.AddRow({IntField(q, "ULOG_ID"), IntField(q, "CT_ITEM_ID"), TextField(q, "IP"),
                       Variant::Date(logon), Variant::Date(logoff), TextField(q, "LOGIN"),
                       TextField(q, "NAME"), TextField(q, "ROLE_NAME"),
                       core::UptimeText(logon, logoff), TextField(q, "FILE_NAME")});
        },
        list);
    return kOk;
  } catch (const std::exception& e) {
    WriteUserProtocol(std::string("Ошибка при получении данных из архива : ") + e.what());
    return kSqlError;
  }
}

int32_t TKernel::QGetUserOff(Variant& list) {
  list = Variant();
  if (!Registered()) return kSqlEof;
  MarkActivity();
  db::Query q(&CurrentSession());
  try {
    q.SetSQL(user_sql::kUserListOff);
    UsersList(q, list);
    return kOk;
  } catch (const std::exception& e) {
    WriteUserProtocol(std::string("Ошибка при получении списка активных пользователей : ") +
                      e.what());
    return kSqlError;
  }
}

}  // namespace talvex::kernel
