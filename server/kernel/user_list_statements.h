#pragma once
// The SQL of the administration views: connected users and their sessions, past logins, the
// caller's branch of the contacts tree, messages and the change log. A client's database
// sessions carry its user_log row id as their action label, which joins user_log to v$session.
//
// The users lists (kUserListAll, kUserSessions, kUserListOff) share one set of column names,
// read by name: SERVERSID, CT_ITEM_ID, IP, DATE_LOGON, LOGIN, NAME, ROLE_NAME, CLIENT_INFO,
// ACTION, STATUS, FILE_NAME, SID.
namespace talvex::kernel::user_sql {

// Every server's main session on this database: SID, ACTION, LOGON_TIME, MACHINE.
extern const char kServerList[];
// The registered users whose main session is alive, by department.
extern const char kUserListAll[];
// Every database session of every registered client.
extern const char kUserSessions[];
// The events of one registration (ULOG_ID), newest first; events of sessions that are gone
// show 'Session closed'.
extern const char kUserInfoList[];
// Past logins between START_DATE and FINISH_DATE, then the client's own SUBST.
extern const char kUserArchive[];
// The contacts sharing a department (item_kind 1 below the top) with the registered user.
extern const char kUserListOff[];
// The unsettled received messages of a '*' kind of EVENT_USER (event kind EVENTKIND_ID).
extern const char kCountNewWork[];
// Ends the client session USESSION (kill_session's refusals apply).
extern const char kKillSession[];
// The same for a session of a registration of the contact CT_ITEM_ID only: no row, and nothing
// ended, for any other session.
extern const char kKillOwnSession[];
extern const char kDeleteLog[];
// One row of modification_log from the protocol texts DATE_STR, DOCPROP_ID$, DOCUMENT_ID$,
// DOCPROP_VALUE$, MODIFICATION_KIND.
extern const char kInsertLog[];

}  // namespace talvex::kernel::user_sql
