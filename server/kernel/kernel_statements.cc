#include "server/kernel/kernel_statements.h"

#include <memory>
#include <string>

#include "platform/db/statement_set.h"
#include "platform/db/tree_walk.h"

namespace talvex::kernel {
namespace {

// The columns of the user lookups; the two differ only in their condition.
constexpr char kUserInfo[] =
    "select c.login, c.ct_item_id, ct.display,\n"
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
    {&K::qLoginRegisterUser,
     {"qLoginRegisterUser",
      "select status_created, status_received from login_register_user(:USER_ID, :KEY)",
      {{"USER_ID", otInteger}, {"KEY", otString}}}},
    // Plain selects in place of one-line PL/SQL blocks: the same call, without a block's cost.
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
  for (db::Query* q : navigator.All()) all.push_back(q);
  for (db::Query* q : xml.All()) all.push_back(q);
  return all;
}

void KernelStatements::PointAt(db::Session* session) {
  for (db::Query* q : All()) q->SetSession(session);
}

void KernelStatements::Unpoint(const db::Session* session) {
  for (db::Query* q : All()) {
    if (q->GetSession() != session) continue;
    q->SetSession(nullptr);
    q->Forget();
  }
}

}  // namespace talvex::kernel
