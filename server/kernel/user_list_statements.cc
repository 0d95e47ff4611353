/*
 * Holds the SQL texts declared in the header, as plain strings that callers bind by their :NAME
 * parameters. Two macros splice one name expression and one set of role and department joins into
 * kUserListAll and kUserListOff; they are undefined once both lists are built. Most lists find a
 * registration's live database sessions by matching the session's action to the user_log row id as
 * text.
 */
#include "server/kernel/user_list_statements.h"

namespace talvex::kernel::user_sql {

// Only sessions whose CLIENT_INFO equals this exact label are listed, so a server session labelled
// any other way is missed.
const char kServerList[] =
    "select S.SID,s.ACTION, s.LOGON_TIME, s.MACHINE from v$session s"
    " where CLIENT_INFO='MASTER/Ядро системы'";

// The user's name as the lists show it: department, last, first and middle name.
#define TALVEX_USER_NAME                                                                      \
  "nvl(su_podr.notes, ' ') || ' ' || nvl(c.last_name, 'Неизвестно') || ' ' ||"                \
  " nvl(c.first_name, ' ') || ' ' || nvl(c.middle_name, ' ') as name"
// A contact's role and department node.
#define TALVEX_USER_JOINS                                                                     \
  " join vocabs v on v.value_id = c.user_role"                                                \
  " join clients_tree su on su.ct_item_id = c.ct_item_id"                                     \
  " join clients_tree su_podr on su_podr.ct_item_id = su.parent"

// All joins are inner: a registration drops out once no session has both its sid and its row id as
// action, and a contact without a role value, a tree node or a parent node drops out too. su_podr
// is the parent of the contact's node, and its notes give the department used for the name and the
// order.
const char kUserListAll[] =
    "select u.serversid, u.ct_item_id, u.ip, u.date_logon, c.login, " TALVEX_USER_NAME ","
    "       v.value as role_name, s.client_info, s.action, s.status, u.file_name, u.sid"
    "  from user_log u"
    "  join v$session s on u.sid = s.sid and u.ulog_id::text = s.action"
    "  join contacts c on c.ct_item_id = u.ct_item_id" TALVEX_USER_JOINS
    " order by su_podr.notes";

// Columns with nothing to fill are set to constants, and the session's client_info and lockwait
// stand in as LOGIN and NAME, so the shared column names still read. A session appears once for
// each user_log row whose id matches its action.
const char kUserSessions[] =
    "select u.serversid, 0 as ct_item_id, '' as ip, s.logon_time as date_logon,"
    "       s.client_info as login, s.lockwait as name, '' as role_name, s.client_info,"
    "       s.action, s.status, '' as file_name, s.sid"
    "  from v$session s join user_log u on u.ulog_id::text = s.action";

// The first branch keeps events whose session still exists; the second takes only those it lacks,
// through NOT EXISTS, so no event appears twice. :ULOG_ID is used in both branches, and the outer
// order is by event id, not by start date.
const char kUserInfoList[] =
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
    " order by ulog_event_id desc";

// An open login, with no logoff, counts as ending at sysdate, so it is listed only while now is
// before FINISH_DATE. :SUBST follows the last condition with no operator, so it must be replaced
// as text before the statement runs, not bound as a value.
const char kUserArchive[] =
    "select u.ulog_id, u.ct_item_id, u.ip, u.date_logon, nvl(u.date_logoff, sysdate) date_logoff,"
    "       c.login, nvl(c.last_name, 'Неизвестно') || ' ' || coalesce(c.first_name, '') || ' ' ||"
    "       coalesce(c.middle_name, '') as name, v.value as role_name, u.file_name"
    "  from user_log u, contacts c, vocabs v"
    " where c.ct_item_id = u.ct_item_id and v.value_id = c.user_role"
    "   and u.date_logon > :START_DATE and nvl(u.date_logoff, sysdate) < :FINISH_DATE :SUBST";

// Each contact's ancestors, itself included; UNION ends the walk on a loop in the tree.
const char kUserListOff[] =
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
    " order by su_podr.notes";

#undef TALVEX_USER_NAME
#undef TALVEX_USER_JOINS

// NVL turns a null special into 'SMS', which does not start with '*', so documents without a
// special value are never counted; only current (history 0) and unsettled events count.
const char kCountNewWork[] =
    "SELECT count(de.docevent_id) cnt FROM doc_events de, documents_tree dt"
    " WHERE (de.event_user = :EVENT_USER) AND (de.doceventkind_id = :EVENTKIND_ID)"
    " AND (de.history = 0) AND (de.settled = 0) AND (dt.document_id = de.document_id)"
    " AND (NVL(dt.special, 'SMS') like '*%')";

// Takes any session id: no check here ties it to the caller's own registrations.
const char kKillSession[] = "select kill_session(:USESSION)";

// The user_log join keeps the kill to sessions of that contact's registrations; for any other sid
// the select returns no row, and kill_session is not called.
const char kKillOwnSession[] =
    "select kill_session(s.sid) from v$session s join user_log u on u.ulog_id::text = s.action"
    " where s.sid = :USESSION and u.ct_item_id = :CT_ITEM_ID";

// Has no WHERE clause, so it empties modification_log entirely.
const char kDeleteLog[] = "delete from modification_log";

// date_str must follow the to_date layout: a two-digit day, the month abbreviation and a
// four-digit year, then a 24-hour time with seconds.
const char kInsertLog[] =
    "insert into modification_log (date_modification,docprop_id,document_id,docprop_value,"
    " MODIFICATION_KIND)\n"
    "values(to_date(:date_str,'dd-mon-yyyy hh24:mi:ss'), :docprop_id$, :document_id$,"
    " :docprop_value$,:MODIFICATION_KIND)";

}  // namespace talvex::kernel::user_sql
