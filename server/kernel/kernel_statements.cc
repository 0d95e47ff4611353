#include "server/kernel/kernel_statements.h"

#include <memory>
#include <string>

#include "platform/db/statement_set.h"
#include "platform/db/tree_walk.h"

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

// A vocabulary's tree from `start`: its children are entries of the same vocabulary (the start
// entry need not be), in depth-first order.
std::string VocabTree(const std::string& start) {
  return db::TreeWalk("vocabs",
                      "v.code, v.value_id, v.parent, v.value_access_type, v.name, v.value",
                      "value_id", "parent", start, " and v.vocab_id = :VOCAB_ID") +
         "select * from tree order by walk_order";
}

}  // namespace

const char* VocabSourceText(VocabSource source) {
  static const std::string top =
      "select t.*, 1 as level from vocabs t where t.parent = 0 and t.vocab_id = :VOCAB_ID"
      " order by t.value_id";
  static const std::string from_id = VocabTree("v.value_id = :START_ID");
  static const std::string from_code =
      VocabTree("v.value_id = get_vocab_valueid_by_code(:VOCAB_ID, :START_ID)");
  switch (source) {
    case VocabSource::kTopLevel: return top.c_str();
    case VocabSource::kTreeFromId: return from_id.c_str();
    case VocabSource::kTreeFromCode: return from_code.c_str();
  }
  return top.c_str();
}

namespace {

using db::otInteger;
using db::otString;
using K = KernelStatements;

// The links of VALUE0_ID that lead from VOCAB0_NAME to VOCAB1_NAME.
constexpr char kLinksOf[] =
    " vl.value1_id = :VALUE0_ID"
    " and vl.value1_id in (select value_id from vocabs"
    " where vocab_id = get_vocab_id(:VOCAB0_NAME))"
    " and vl.value2_id in (select value_id from vocabs"
    " where vocab_id = get_vocab_id(:VOCAB1_NAME))";

const db::StatementTable<KernelStatements> kStatements("kernel", {
    {&K::qGetUserInfo,
     {"qGetUserInfo", std::string(kUserInfo) + " where (UPPER(c.login) = UPPER(:LOGIN))",
      {{"LOGIN", otString}}}},
    {&K::qGetUserInfoWin,
     {"qGetUserInfoWin",
      std::string(kUserInfo) + " where (UPPER(c.winuser) = UPPER(:winuser))"
                               " and (UPPER(c.windomain) = UPPER(:windomain))",
      {{"WINUSER", otString}, {"WINDOMAIN", otString}}}},
    {&K::qGetUserWSList,
     {"qGetUserWSList",
      "select get_vocab_code_by_valueid(get_vocab_id('Contact_WS'),  value_id) as ws_code,"
      " NVL(autorun, 0) autorun from contacts_ws where ct_item_id = :ct_item_id",
      {{"CT_ITEM_ID", otInteger}}}},
    {&K::QGetMailCnt,
     {"QGetMailCnt",
      "select count(de.docevent_id) cnt from doc_events de, documents_tree dt"
      " where de.event_user = :EVENT_USER and de.doceventkind_id = 3858"
      " and de.history = 0 and de.settled = 0 and dt.document_id = de.document_id"
      " and NVL(dt.special, 'SMS') not like '*%'",
      {{"EVENT_USER", otInteger}}}},
    {&K::QInsertUserLog,
     {"QInsertUserLog",
      "insert into user_log (ct_item_id, sid, ip, date_logon, file_name, serversid, usernum)"
      " values (:ct_item_id, :sid, :ip, sysdate, :file_name, :serversid, :usernum)"
      " returning ulog_id into :ulog_id",
      {{"CT_ITEM_ID", otInteger}, {"SID", otInteger}, {"IP", otString}, {"FILE_NAME", otString},
       {"SERVERSID", otInteger}, {"USERNUM", otInteger}, {"ULOG_ID", otInteger}}}},
    // Plain selects in place of one-line PL/SQL blocks: the same call, without a block's cost.
    {&K::qDocFGetStatusByName,
     {"qDocFGetStatusByName", "select get_doceventkind_id(:STATUS_NAME) status_id from dual",
      {{"STATUS_NAME", otString}}}},
    {&K::qDocFIsDocKindCanLink,
     {"qDocFIsDocKindCanLink",
      "select is_docf_ref_avail(:DOCKIND_PARENT, :DOCKIND_CHILD) as DOCKIND_CAN_LINK from dual",
      {{"DOCKIND_PARENT", otInteger}, {"DOCKIND_CHILD", otInteger}}}},
    {&K::qGetSchemaVersion, {"qGetSchemaVersion", "select schema_version from installation"}},
    {&K::QSetTransaction, {"QSetTransaction", "set transaction read only"}},

    {&K::QGet_vocab_id,
     {"QGet_vocab_id", "select get_vocab_id(:VOCAB_NAME) vocab_id from dual",
      {{"VOCAB_NAME", otString}}}},
    // The client's condition and tail (ENDSQL, typically an ORDER BY) are its own SQL; without an
    // order of its own the rows keep the source's. SUBST may end in the level's condition.
    {&K::QvocGetValueList,
     {"QvocGetValueList",
      "select v.code, v.value_id, v.parent, v.value_access_type, v.name, v.value"
      " from (:SOURCE) v where v.value_id <> 0 :SUBST :ENDSQL",
      {db::Substitution("SOURCE", {VocabSourceText(VocabSource::kTopLevel),
                                   VocabSourceText(VocabSource::kTreeFromId),
                                   VocabSourceText(VocabSource::kTreeFromCode)}),
       db::Substitution("SUBST", {"", " and v.name like 'x%' and level = 2"}),
       db::Substitution("ENDSQL", {"", " order by v.code desc"}),
       {"VOCAB_ID", otInteger}, {"START_ID", otInteger}}}},
    {&K::QGetValueId,
     {"QGetValueId",
      "select r.retval from (select :FUNC(get_vocab_id(:VOCAB_NAME), :KEY) retval from dual) r"
      " where r.retval is not null",
      {db::Substitution("FUNC", {"get_vocab_valueid_by_code", "get_vocab_valueid_by_name",
                                 "get_vocab_valueid_by_value", "get_vocab_name_by_code"}),
       {"VOCAB_NAME", otString}, {"KEY", otString}}}},
    {&K::qVocGetDisplayValue,
     {"qVocGetDisplayValue",
      "select v.value_id, v.parent, v.value from vocabs v"
      " where v.vocab_id = :VOCAB_ID and v.code = :CODE and v.value_id > 0",
      {{"VOCAB_ID", otInteger}, {"CODE", otInteger}}}},
    {&K::qVocGetDisplayParent,
     {"qVocGetDisplayParent",
      "select v.value_id, v.parent, v.value from vocabs v"
      " where v.value_id = :VALUE_ID and v.value_id > 0",
      {{"VALUE_ID", otInteger}}}},
    {&K::QvocInsertValue,
     {"QvocInsertValue",
      "insert into vocabs (vocab_id, parent) values (get_vocab_id(:VOCAB_NAME), :PARENT)"
      " returning code, value_id into :CODE, :VALUE_ID",
      {{"VOCAB_NAME", otString}, {"PARENT", otInteger}, {"CODE", otInteger},
       {"VALUE_ID", otInteger}}}},
    // CODE is bound as the client sent it.
    {&K::QvocUpdateValue,
     {"QvocUpdateValue",
      "update vocabs set code = :CODE, parent = :PARENT, value_access_type = :VALUE_ACCESS_TYPE,"
      " name = :NAME, value = :VALUE"
      " where (value_id = :VALUE_ID) and (vocab_id = get_vocab_id(:VOCAB_NAME))",
      {{"CODE", otString}, {"PARENT", otInteger}, {"VALUE_ACCESS_TYPE", otInteger},
       {"NAME", otString}, {"VALUE", otString}, {"VALUE_ID", otInteger},
       {"VOCAB_NAME", otString}}}},
    {&K::QvocDeleteValue,
     {"QvocDeleteValue",
      "delete from vocabs where (value_id = :VALUE_ID) and (vocab_id = get_vocab_id(:VOCAB_NAME))",
      {{"VALUE_ID", otInteger}, {"VOCAB_NAME", otString}}}},
    {&K::qVocExchangeValue,
     {"qVocExchangeValue", "select vocab_exchange_codes(:VOCAB_NAME, :CODE_1, :CODE_2) from dual",
      {{"VOCAB_NAME", otString}, {"CODE_1", otInteger}, {"CODE_2", otInteger}}}},
    {&K::QVocCheckCode,
     {"QVocCheckCode",
      "select count(code) cnt from vocabs where code = :CODE"
      " and vocab_id = get_vocab_id(:VOCAB_NAME)",
      {{"CODE", otInteger}, {"VOCAB_NAME", otString}}}},
    {&K::QVocDeleteCode,
     {"QVocDeleteCode",
      "delete from vocabs where code = :CODE and vocab_id = get_vocab_id(:VOCAB_NAME)",
      {{"CODE", otInteger}, {"VOCAB_NAME", otString}}}},
    {&K::QVocInsertValueData,
     {"QVocInsertValueData",
      "insert into vocabs (vocab_id, code, parent, value, name) values (get_vocab_id(:VOCAB_NAME),"
      " :CODE, get_vocab_parent_id(:VOCAB_NAME, :PARENT), :VALUE, :NAME)",
      {{"VOCAB_NAME", otString}, {"CODE", otInteger}, {"PARENT", otInteger},
       {"VALUE", otString}, {"NAME", otString}}}},
    {&K::QVocEmpty,
     {"QVocEmpty", "delete from vocabs where vocab_id = get_vocab_id(:VOCAB_NAME)",
      {{"VOCAB_NAME", otString}}}},
    {&K::qVocLnkGetValueList,
     {"qVocLnkGetValueList",
      std::string("select v.value_id from vocabs_links vl, vocabs v where") + kLinksOf +
          " and v.value_id = vl.value2_id order by v.value_id",
      {{"VALUE0_ID", otInteger}, {"VOCAB0_NAME", otString}, {"VOCAB1_NAME", otString}}}},
    {&K::qVocLnkDeleteLinks,
     {"qVocLnkDeleteLinks", std::string("delete from vocabs_links vl where") + kLinksOf,
      {{"VALUE0_ID", otInteger}, {"VOCAB0_NAME", otString}, {"VOCAB1_NAME", otString}}}},
    {&K::qVocLnkInsertLink,
     {"qVocLnkInsertLink",
      "insert into vocabs_links (value1_id, value2_id) values (:VALUE0_ID, :VALUE1_ID)",
      {{"VALUE0_ID", otInteger}, {"VALUE1_ID", otInteger}}}},

    // A kind's entry in 'Doc_Kind': its name is shown, its value is the system name. No row for
    // a kind that is not there.
    {&K::qDocFNavVGetKindInfo,
     {"qDocFNavVGetKindInfo",
      "select k.name dockind_descr, k.value dockind_name,"
      " documents.docf_get_permissions(:DOCKIND_ID, NULL, NULL, NULL) dockind_permission"
      " from vocabs k where k.vocab_id = get_vocab_id('Doc_Kind') and k.value_id = :DOCKIND_ID",
      {{"DOCKIND_ID", otInteger}}}},
    {&K::qDocFNavVGetRefPropsList,
     {"qDocFNavVGetRefPropsList",
      "select docprop_id, docprop_name, docprop_descr, docprop_kind, docprop_object,"
      " documents.docf_get_permissions(:DOCKIND_ID, documents.docf_current_status(:DOCUMENT_ID),"
      " docprop_id, NULL) docprop_permission"
      " from doc_kind_properties where dockind_id = :DOCKIND_ID order by show_order, docprop_id",
      {{"DOCKIND_ID", otInteger}, {"DOCUMENT_ID", otInteger}}}},
    {&K::qDocFNavGetDocInfo,
     {"qDocFNavGetDocInfo",
      "select dt.doc_descr, k.name dockind_descr, dt.dockind_id,"
      " documents.docf_get_permissions(dt.dockind_id, documents.docf_current_status(:DOCUMENT_ID),"
      " NULL, NULL) doc_permission"
      " from documents_tree dt left join vocabs k on k.vocab_id = get_vocab_id('Doc_Kind')"
      " and k.value_id = dt.dockind_id where dt.document_id = :DOCUMENT_ID",
      {{"DOCUMENT_ID", otInteger}}}},
    {&K::qDocFNavGetRefPropsList,
     {"qDocFNavGetRefPropsList",
      "select docprop_id, docprop_name,"
      " documents.docf_get_permissions(:DOCKIND_ID, documents.docf_current_status(:DOCUMENT_ID),"
      " docprop_id, NULL) docprop_permission, docprop_kind, docprop_object"
      " from doc_kind_properties where dockind_id = :DOCKIND_ID and docprop_kind in (9, 12)"
      " and documents.docf_check_permissions(1, :DOCKIND_ID,"
      " documents.docf_current_status(:DOCUMENT_ID), docprop_id, NULL) = 1"
      " order by show_order, docprop_id",
      {{"DOCKIND_ID", otInteger}, {"DOCUMENT_ID", otInteger}}}},
    {&K::qDocFNavGetRefInfo,
     {"qDocFNavGetRefInfo",
      "select k.dockind_id, k.dockind_descr, k.dockind_filter"
      " from docf_ref_kinds(:DOCPROP_ID, true) k"
      " where documents.docf_check_permissions(254, k.dockind_id, NULL, NULL) = 0",
      {{"DOCPROP_ID", otInteger}}}},
    // The target's current event: its newest of history 0.
    {&K::qDocFNavGetRefDocs,
     {"qDocFNavGetRefDocs",
      "select dr.doctarget_id document_id from doc_references dr"
      " join documents_tree dt on dt.document_id = dr.doctarget_id"
      " join lateral (select e.doceventkind_id from doc_events e"
      " where e.document_id = dr.doctarget_id and e.history = 0"
      " order by e.docevent_id desc limit 1) de on true"
      " where dr.docsource_id = :DOCUMENT_ID and dr.docpropsource_id = :DOCPROP_ID"
      " and de.doceventkind_id is distinct from get_doceventkind_id('deleted')"
      " and documents.docf_check_permissions(1, dt.dockind_id,"
      " documents.docf_current_status(dr.doctarget_id), NULL, NULL) = 1"
      " order by dr.docref_id desc",
      {{"DOCUMENT_ID", otInteger}, {"DOCPROP_ID", otInteger}}}},
    // concat() as Oracle's ||: a missing prefix or suffix is the empty text.
    {&K::qDocFGetPropertiesList,
     {"qDocFGetPropertiesList",
      "select dkp.docprop_id, mu.mu_name doc_mu_name, dkp.doc_format, dkp.docprop_descr,"
      " dkp.docprop_name, dkp.docprop_kind, pe.docprop_visible, pe.docprop_notnull,"
      " dkp.docprop_unique, dkp.docprop_object, dkp.docprop_repeat, dkp.docprop_multi,"
      " dkp.docprop_sql, dkp.show_order, nvl(dkn.show_order, -1) docprop_display_order,"
      " concat(dkn.name_prefix, chr(4), dkn.name_suffix) docprop_display_comment,"
      " documents.docf_get_permissions(:DOC_TYPE, :DOC_STATUS, dkp.docprop_id, NULL)"
      " docprop_permission, dkp.docprop_fpath, dkp.docprop_script,"
      " docprop_vlevel(dkp.docprop_id) docprop_vlevel, nvl(pe.docprop_rule, 0) docprop_rule"
      " from doc_kind_properties dkp"
      " left join doc_kind_name dkn on dkn.dockind_id = dkp.dockind_id"
      " and dkn.docprop_id = dkp.docprop_id"
      " left join measuring_unit mu on mu.mu_id = dkp.doc_mu_kind"
      " left join doc_prop_events pe on pe.docprop_id = dkp.docprop_id"
      " and pe.doceventkind_id = :DOC_STATUS"
      " where dkp.dockind_id = :DOC_TYPE"
      " and documents.docf_check_permissions(1, :DOC_TYPE, :DOC_STATUS, dkp.docprop_id, NULL) = 1"
      " order by dkp.show_order, dkp.docprop_id",
      {{"DOC_TYPE", otInteger}, {"DOC_STATUS", otInteger}}}},
    // A back reference's object is read only when it is a number text short enough to be an id.
    {&K::qDocFNavGetFullRefInfo,
     {"qDocFNavGetFullRefInfo",
      "select k.dockind_id, k.dockind_descr, k.dockind_filter"
      " from doc_kind_properties p, docf_ref_kinds(p.docprop_id, false) k"
      " where p.docprop_id = :DOCPROP_ID and p.docprop_kind = 9"
      " and coalesce(substr(k.dockind_descr, 1, 1), ' ') <> chr(4)"
      " and documents.docf_check_permissions(:DOCF_PERMISSIONS, k.dockind_id, NULL, NULL) = 1"
      " union all "
      "select trim(p.docprop_object)::integer, k.name, ''"
      " from doc_kind_properties p left join vocabs k on k.vocab_id = get_vocab_id('Doc_Kind')"
      " and k.value_id = case when p.docprop_object ~ '^ *[0-9]{1,9} *$'"
      " then trim(p.docprop_object)::integer end"
      " where p.docprop_id = :DOCPROP_ID and p.docprop_kind = 12"
      " and p.docprop_object ~ '^ *[0-9]{1,9} *$'",
      {{"DOCPROP_ID", otInteger}, {"DOCF_PERMISSIONS", otInteger}}}},

    {&K::QDocTreeKind,
     {"QDocTreeKind",
      "select count(*) doctree from doc_kind_properties"
      " where dockind_id = :DOCKIND_ID and docprop_tree_kind > 0",
      {{"DOCKIND_ID", otInteger}}}},
    // Events of users who are no contacts (any more) stay in the history, without role or login.
    {&K::qDocFGetHistory,
     {"qDocFGetHistory",
      "select get_contact_fullname(de.event_user) contact, de.event_date,"
      " get_vocab_value_by_valueid(get_vocab_id('Doc_EventKind'), de.doceventkind_id) event,"
      " (select r.value from vocabs r where r.vocab_id = get_vocab_id('Contact_Role')"
      " and r.value_id = c.user_role) urole, c.login"
      " from doc_events de left join contacts c on c.ct_item_id = de.event_user"
      " where de.document_id = :DOCUMENT_ID order by de.event_date, de.docevent_id",
      {{"DOCUMENT_ID", otInteger}}}},
    // A fixed format: the text must not depend on the session's date format.
    {&K::qDocFGetJobStatistic,
     {"qDocFGetJobStatistic",
      "select job, to_char(job_timestamp, 'DD.MM.YYYY HH24:MI:SS')"
      " \"TO_CHAR(TRACED.JOB_TIMESTAMP)\", job_message"
      " from (select job, job_timestamp, job_message from job_trace where job = :JOB_ID"
      " union select job, job_timestamp, job_message from job_running where job = :JOB_ID)"
      " traced order by job_timestamp, job_message",
      {{"JOB_ID", otInteger}}}},
});

}  // namespace

KernelStatements::KernelStatements() { kStatements.Fill(*this); }

std::unique_ptr<db::Query> StatementOn(const db::Query& statement, db::Session& session) {
  auto copy = std::make_unique<db::Query>(&session);
  copy->SetSQL(statement.SQL());
  for (int i = 0; i < statement.VariableCount(); ++i) {
    const std::string name = statement.VariableName(i);
    copy->DeclareVariable(name, statement.VariableType(name));
  }
  return copy;
}

std::vector<db::Query*> KernelStatements::All() {
  std::vector<db::Query*> all = kStatements.Members(*this);
  for (db::Query* q : folders.All()) all.push_back(q);
  for (db::Query* q : forms.All()) all.push_back(q);
  for (db::Query* q : values.All()) all.push_back(q);
  for (db::Query* q : lookups.All()) all.push_back(q);
  for (db::Query* q : documents.All()) all.push_back(q);
  return all;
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
