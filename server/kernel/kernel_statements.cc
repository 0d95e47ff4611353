#include "server/kernel/kernel_statements.h"

namespace talvex::kernel {
namespace {

// The columns of the user lookups; the two differ only in their condition.
constexpr char kUserInfo[] =
    "select c.login, c.password, c.ct_item_id, ct.display,\n"
    "       get_client_contact(c.ct_item_id) owner,\n"
    "       get_department_fullname(get_client_contact(c.ct_item_id)) owner_fullname,\n"
    "       pct.ct_item_id parent, pct.display parent_display,\n"
    "       r.code role, r.value role_descr, c.user_role role_id,\n"
    "       i.dbname, i.org, nvl(c.winlogon, 0) winlogon, c.winuser, c.windomain\n"
    "  from contacts c\n"
    "  join clients_tree ct on ct.ct_item_id = c.ct_item_id\n"
    "  left join clients_tree pct on pct.ct_item_id = ct.parent\n"
    "  left join vocabs r on r.vocab_id = get_vocab_id('Contact_Role')\n"
    "                    and r.value_id = c.user_role\n"
    "  left join installation i on true\n";

}  // namespace

KernelStatements::KernelStatements() {
  qGetUserInfo.SetSQL(std::string(kUserInfo) + " where (UPPER(c.login) = UPPER(:LOGIN))");
  qGetUserInfo.DeclareVariable("LOGIN", db::otString);

  qGetUserInfoWin.SetSQL(std::string(kUserInfo) +
                         " where (UPPER(c.winuser) = UPPER(:winuser))"
                         " and (UPPER(c.windomain) = UPPER(:windomain))");
  qGetUserInfoWin.DeclareVariable("WINUSER", db::otString);
  qGetUserInfoWin.DeclareVariable("WINDOMAIN", db::otString);

  qGetUserWSList.SetSQL(
      "select get_vocab_code_by_valueid(get_vocab_id('Contact_WS'),  value_id) as ws_code,"
      " NVL(autorun, 0) autorun from contacts_ws where ct_item_id = :ct_item_id");
  qGetUserWSList.DeclareVariable("CT_ITEM_ID", db::otInteger);

  QGetMailCnt.SetSQL(
      "select count(de.docevent_id) cnt from doc_events de, documents_tree dt"
      " where de.event_user = :EVENT_USER and de.doceventkind_id = 3858"
      " and de.history = 0 and de.settled = 0 and dt.document_id = de.document_id"
      " and NVL(dt.special, 'SMS') not like '*%'");
  QGetMailCnt.DeclareVariable("EVENT_USER", db::otInteger);

  QInsertUserLog.SetSQL(
      "insert into user_log (ct_item_id, sid, ip, date_logon, file_name, serversid, usernum)"
      " values (:ct_item_id, :sid, :ip, sysdate, :file_name, :serversid, :usernum)"
      " returning ulog_id into :ulog_id");
  QInsertUserLog.DeclareVariable("CT_ITEM_ID", db::otInteger);
  QInsertUserLog.DeclareVariable("SID", db::otInteger);
  QInsertUserLog.DeclareVariable("IP", db::otString);
  QInsertUserLog.DeclareVariable("FILE_NAME", db::otString);
  QInsertUserLog.DeclareVariable("SERVERSID", db::otInteger);
  QInsertUserLog.DeclareVariable("USERNUM", db::otInteger);
  QInsertUserLog.DeclareVariable("ULOG_ID", db::otInteger);

  // Plain selects in place of one-line PL/SQL blocks: the same call, without a block's cost.
  qDocFGetStatusByName.SetSQL("select get_doceventkind_id(:STATUS_NAME) status_id from dual");
  qDocFGetStatusByName.DeclareVariable("STATUS_NAME", db::otString);

  qDocFIsDocKindCanLink.SetSQL(
      "select is_docf_ref_avail(:DOCKIND_PARENT, :DOCKIND_CHILD) as DOCKIND_CAN_LINK from dual");
  qDocFIsDocKindCanLink.DeclareVariable("DOCKIND_PARENT", db::otInteger);
  qDocFIsDocKindCanLink.DeclareVariable("DOCKIND_CHILD", db::otInteger);

  qGetSchemaVersion.SetSQL("select schema_version from installation");

  QSetTransaction.SetSQL("set transaction read only");
}

std::vector<db::Query*> KernelStatements::All() {
  return {&qGetUserInfo,          &qGetUserInfoWin,   &qGetUserWSList,
          &QGetMailCnt,           &QInsertUserLog,    &qDocFGetStatusByName,
          &qDocFIsDocKindCanLink, &qGetSchemaVersion, &QSetTransaction};
}

void KernelStatements::PointAt(db::Session* session) {
  for (db::Query* q : All()) q->SetSession(session);
}

void KernelStatements::Unpoint(const db::Session* session) {
  for (db::Query* q : All()) {
    if (q->GetSession() == session) q->SetSession(nullptr);
  }
}

}  // namespace talvex::kernel
