// The administration lists: the servers on this database, the connected users with their
// database sessions and the machine's memory, one registration's events, past logins and the
// users of the caller's branch of the contacts tree. They run on the current session (the
// server list on the server's main session) and never end a transaction.
#include <exception>
#include <functional>
#include <string>

#include "platform/db/query.h"
#include "platform/db/statement_set.h"
#include "platform/text/clock.h"
#include "server/core/host/notvisi_host.h"
#include "server/core/log/log_file.h"
#include "server/core/memory/memory_status.h"
#include "server/core/tables/any_array.h"
#include "server/core/users/users_registry.h"
#include "server/kernel/kernel.h"
#include "server/kernel/kernel_status.h"
#include "server/kernel/list_rows.h"

namespace talvex::kernel {
namespace {

using core::akDateTime;
using core::akInteger;
using core::akString;
using db::otDate;
using db::otInteger;

// The user's name as the lists show it: department, last, first and middle name.
#define TALVEX_USER_NAME                                                                      \
  "nvl(su_podr.notes, ' ') || ' ' || nvl(c.last_name, 'Неизвестно') || ' ' ||"                \
  " nvl(c.first_name, ' ') || ' ' || nvl(c.middle_name, ' ') as name"
// A contact's role and department node.
#define TALVEX_USER_JOINS                                                                     \
  " join vocabs v on v.value_id = c.user_role"                                                \
  " join clients_tree su on su.ct_item_id = c.ct_item_id"                                     \
  " join clients_tree su_podr on su_podr.ct_item_id = su.parent"

// A client's database sessions carry its user_log row id as their action label, which joins
// user_log to v$session. The users lists (UserListAll, UserSessions, UserListOff) share one
// set of column names, read by name: SERVERSID, CT_ITEM_ID, IP, DATE_LOGON, LOGIN, NAME,
// ROLE_NAME, CLIENT_INFO, ACTION, STATUS, FILE_NAME, SID.
const db::StatementSet kUserLists("user lists", {
    // Every server's main session on this database: SID, ACTION, LOGON_TIME, MACHINE.
    {"ServerList",
     "select S.SID,s.ACTION, s.LOGON_TIME, s.MACHINE from v$session s"
     " where CLIENT_INFO='MASTER/Ядро системы'"},
    // The registered users whose main session is alive, by department.
    {"UserListAll",
     "select u.serversid, u.ct_item_id, u.ip, u.date_logon, c.login, " TALVEX_USER_NAME ","
     "       v.value as role_name, s.client_info, s.action, s.status, u.file_name, u.sid"
     "  from user_log u"
     "  join v$session s on u.sid = s.sid and u.ulog_id::text = s.action"
     "  join contacts c on c.ct_item_id = u.ct_item_id" TALVEX_USER_JOINS
     " order by su_podr.notes"},
    // Every database session of every registered client.
    {"UserSessions",
     "select u.serversid, 0 as ct_item_id, '' as ip, s.logon_time as date_logon,"
     "       s.client_info as login, s.lockwait as name, '' as role_name, s.client_info,"
     "       s.action, s.status, '' as file_name, s.sid"
     "  from v$session s join user_log u on u.ulog_id::text = s.action"},
    // The events of one registration (ULOG_ID), newest first; events of sessions that are
    // gone show 'Session closed'.
    {"UserInfoList",
     "select sid, event_start_date, action_name, object_name, document_id, client_info, action,"
     "       lockwait, status"
     "  from (select e.ulog_event_id, e.sid, e.event_start_date, e.action_name, e.object_name,"
     "               e.document_id, s.client_info, s.action, s.lockwait, s.status"
     "          from user_log_events e"
     "          join v$session s on e.ulog_id::text = s.action and e.sid = s.sid"
     "         where e.ulog_id = :ULOG_ID"
     "        union all"
     "        select e.ulog_event_id, e.sid, e.event_start_date, e.action_name, e.object_name,"
     "               e.document_id, 'Session closed', '', '', ''"
     "          from user_log_events e"
     "         where e.ulog_id = :ULOG_ID"
     "           and not exists (select 1 from v$session s"
     "                            where e.ulog_id::text = s.action and e.sid = s.sid)) events"
     " order by ulog_event_id desc",
     {{"ULOG_ID", otInteger}}},
    // Past logins between START_DATE and FINISH_DATE, then the client's own SUBST: a
    // condition, an order, or both.
    {"UserArchive",
     "select u.ulog_id, u.ct_item_id, u.ip, u.date_logon, nvl(u.date_logoff, sysdate) date_logoff,"
     "       c.login, nvl(c.last_name, 'Неизвестно') || ' ' || coalesce(c.first_name, '') || ' ' ||"
     "       coalesce(c.middle_name, '') as name, v.value as role_name, u.file_name"
     "  from user_log u, contacts c, vocabs v"
     " where c.ct_item_id = u.ct_item_id and v.value_id = c.user_role"
     "   and u.date_logon > :START_DATE and nvl(u.date_logoff, sysdate) < :FINISH_DATE :SUBST",
     {{"START_DATE", otDate}, {"FINISH_DATE", otDate},
      db::Substitution("SUBST", {"", "and u.ulog_id > 0 order by u.date_logon desc"})}},
    // The contacts sharing a department (item_kind 1 below the top) with the registered user;
    // each contact's ancestors, itself included; UNION ends the walk on a loop in the tree.
    {"UserListOff",
     "with recursive up (item_id, node_id) as ("
     "  select ct_item_id, ct_item_id from contacts"
     "  union"
     "  select up.item_id, t.parent from up join clients_tree t on t.ct_item_id = up.node_id"
     "   where t.parent > 0),"
     " branch as (select up.item_id, up.node_id from up"
     "              join clients_tree t on t.ct_item_id = up.node_id"
     "             where t.item_kind = 1 and t.parent > 0)"
     "select 0 as serversid, c.ct_item_id, '' as ip, sysdate as date_logon, c.login, "
     TALVEX_USER_NAME ","
     "       v.value as role_name, '' as client_info, '' as action, '' as status,"
     "       '' as file_name, 0 as sid"
     "  from contacts c" TALVEX_USER_JOINS
     " where exists (select 1 from branch b join branch me on me.node_id = b.node_id"
     "                where b.item_id = c.ct_item_id and me.item_id = documents.get_user_id())"
     " order by su_podr.notes"},
});

#undef TALVEX_USER_NAME
#undef TALVEX_USER_JOINS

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
    kUserLists.Define(q, "ServerList");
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
    kUserLists.Define(q, "UserListAll");
    UsersList(q, list, [this](int32_t added) {
      WriteUserProtocol("LoginTime : 3");
      WriteUserProtocol("dd : 4");
      WriteUserProtocol("hh : 4");
      WriteUserProtocol("aa.Add : " + std::to_string(added));
    });
    WriteUserProtocol("QGetUserSessions : 2");
    kUserLists.Define(q, "UserSessions");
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
    kUserLists.Define(q, "UserInfoList");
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
    kUserLists.Define(q, "UserArchive");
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
    kUserLists.Define(q, "UserListOff");
    UsersList(q, list);
    return kOk;
  } catch (const std::exception& e) {
    WriteUserProtocol(std::string("Ошибка при получении списка активных пользователей : ") +
                      e.what());
    return kSqlError;
  }
}

}  // namespace talvex::kernel
