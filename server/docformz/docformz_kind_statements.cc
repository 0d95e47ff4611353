#include "server/docformz/docformz_kind_statements.h"

#include <string>

#include "platform/db/statement_set.h"
#include "platform/db/tree_walk.h"

namespace talvex::docformz {
namespace {

using db::otInteger;
using db::otString;
using S = KindStatements;

// The reference properties whose 'Doc_RefKind' root entry has a child named DOCKIND_ID (the
// text the client's kind id gives), as p.
constexpr char kReferring[] =
    " doc_kind_properties p"
    " join vocabs r on r.vocab_id = get_vocab_id('Doc_RefKind') and r.parent = 0"
    " and r.name = p.docprop_id::text"
    " join vocabs c on c.vocab_id = r.vocab_id and c.parent = r.value_id"
    " and trim(c.name) = :DOCKIND_ID";

// The kinds that may refer to DOCKIND_ID: those that own a reference property allowing it,
// and those with a property of kind 21 that own a resource property (kind 20) naming a
// resource on the way up from the resources carrying, as a parameter, the system name of such
// a reference property. The walk up fails on a loop of parents instead of walking for ever.
std::string RefKindList() {
  return db::TreeWalk("resources", "v.rs_id, v.rs_parent, v.descr", "rs_parent", "rs_id",
                      "v.rs_id in (select rp.rs_id from resources_parameters rp"
                      " join allparameters ap on ap.param_id = rp.param_id"
                      " where ap.code_name in (select p.docprop_descr from" +
                          std::string(kReferring) + "))") +
         "select k.value_id, k.name, k.value from vocabs k"
         " where k.vocab_id = get_vocab_id('Doc_Kind') and (k.value_id in"
         " (select p.dockind_id from" + kReferring + ")"
         " or k.value_id in (select p.dockind_id from doc_kind_properties p"
         " where p.docprop_kind = 20 and p.docprop_sql in (select t.descr from tree t)"
         " and exists (select 1 from doc_kind_properties q"
         " where q.dockind_id = p.dockind_id and q.docprop_kind = 21)))"
         " order by k.value_id";
}

const db::StatementTable<KindStatements> kStatements("docformz kinds", {
    {&S::qDocPInsertEvent,
     {"qDocPInsertEvent",
      "insert into doc_kinds_events (doceventkind_id, dockind_id) values (:EVENT_ID, :TYPE_ID)"
      " returning doceventkind_id into :DOCEVENTKIND_ID",
      {{"EVENT_ID", otInteger}, {"TYPE_ID", otInteger}, {"DOCEVENTKIND_ID", otInteger}}}},
    {&S::qDocPDeleteEvent,
     {"qDocPDeleteEvent",
      "delete from doc_kinds_events where doceventkind_id = :EVENT_ID and dockind_id = :TYPE_ID",
      {{"EVENT_ID", otInteger}, {"TYPE_ID", otInteger}}}},
    {&S::qDocPInsertBasicEvents,
     {"qDocPInsertBasicEvents",
      "insert into doc_kinds_events (dockind_id, doceventkind_id)"
      " select :DOCKIND_ID, v.value_id from vocabs v"
      " where v.vocab_id = get_vocab_id('Doc_EventKind')"
      " and lower(v.name) in ('created', 'deleted', 'saved', 'running')",
      {{"DOCKIND_ID", otInteger}}}},
    {&S::QDocPGetProtectedList,
     {"QDocPGetProtectedList",
      "select doceventkind_id, check_flag, browser_color from doc_kinds_events"
      " where dockind_id = :TYPE_ID order by doceventkind_id",
      {{"TYPE_ID", otInteger}}}},
    {&S::qDocPUpdateProtectedEvent,
     {"qDocPUpdateProtectedEvent",
      "update doc_kinds_events set check_flag = :PROTECT_EVENT"
      " where doceventkind_id = :EVENT_ID and dockind_id = :TYPE_ID",
      {{"PROTECT_EVENT", otInteger}, {"EVENT_ID", otInteger}, {"TYPE_ID", otInteger}}}},

    {&S::qDocPGetPropertiesList,
     {"qDocPGetPropertiesList",
      "select p.docprop_id, p.doc_mu_kind, p.doc_format, p.docprop_descr, p.docprop_name,"
      " p.docprop_kind, p.docprop_visible, p.docprop_notnull, p.docprop_unique,"
      " p.docprop_object, p.docprop_repeat, p.docprop_multi, p.docprop_sql, p.show_order,"
      " p.docprop_rule_child, p.docprop_rule_parent, p.docprop_fpath, p.docprop_script,"
      " e.docprop_rule, p.default_value, mu.mu_name,"
      " nvl(p.docprop_tree_kind, 0) docprop_tree_kind, nvl(p.docprop_valid, -1) docprop_valid"
      " from doc_kind_properties p"
      " left join measuring_unit mu on mu.mu_id = p.doc_mu_kind"
      " join doc_prop_events e on e.docprop_id = p.docprop_id and e.doceventkind_id = 3853"
      " and e.docprop_repeat = 0"
      " where p.dockind_id = :DOC_TYPE order by p.show_order",
      {{"DOC_TYPE", otInteger}}}},
    {&S::qDocPGetPropEvents,
     {"qDocPGetPropEvents",
      "select doceventkind_id, docprop_visible, docprop_notnull, docprop_runscript"
      " from doc_prop_events where docprop_id = :DOCPROP_ID order by doceventkind_id",
      {{"DOCPROP_ID", otInteger}}}},
    {&S::qDocPInsertProperty,
     {"qDocPInsertProperty",
      "INSERT INTO DOC_KIND_PROPERTIES ( DOCPROP_ID, DOCKIND_ID, DOC_MU_KIND, DOC_FORMAT,"
      " DOCPROP_DESCR, DOCPROP_NAME, DOCPROP_KIND, DOCPROP_VISIBLE, DOCPROP_NOTNULL,"
      " DOCPROP_UNIQUE, DOCPROP_OBJECT, DOCPROP_REPEAT, DOCPROP_MULTI, DOCPROP_SQL,"
      " DOCPROP_RULE_CHILD, DOCPROP_RULE_PARENT, DOCPROP_FPATH, DOCPROP_SCRIPT )"
      " VALUES( :DOCPROP_REF_ID, :DOC_TYPE_ID, :DOC_MU_KIND, :DOC_FORMAT,"
      " :DOCPROP_DESCR, :DOCPROP_NAME, :DOCPROP_KIND, :DOCPROP_VISIBLE, :DOCPROP_NOTNULL,"
      " :DOCPROP_UNIQUE, :DOCPROP_OBJECT, :DOCPROP_REPEAT, :DOCPROP_MULTI, :DOCPROP_SQL,"
      " :DOCPROP_RULE_CHILD, :DOCPROP_RULE_PARENT, :DOCPROP_FPATH, :DOCPROP_SCRIPT  )"
      " RETURNING DOCPROP_ID, SHOW_ORDER into :DOC_PROP_ID, :SHOW_ORDER",
      {{"DOC_PROP_ID", otInteger}, {"SHOW_ORDER", otInteger}, {"DOCPROP_REF_ID", otInteger},
       {"DOC_TYPE_ID", otInteger}, {"DOC_MU_KIND", otInteger}, {"DOC_FORMAT", otInteger},
       {"DOCPROP_KIND", otInteger}, {"DOCPROP_VISIBLE", otInteger},
       {"DOCPROP_NOTNULL", otInteger}, {"DOCPROP_UNIQUE", otInteger},
       {"DOCPROP_REPEAT", otInteger}, {"DOCPROP_MULTI", otInteger},
       {"DOCPROP_RULE_CHILD", otInteger}, {"DOCPROP_RULE_PARENT", otInteger},
       {"DOCPROP_DESCR", otString}, {"DOCPROP_NAME", otString}, {"DOCPROP_OBJECT", otString},
       {"DOCPROP_SQL", otString}, {"DOCPROP_FPATH", otString}, {"DOCPROP_SCRIPT", otString}}}},
    {&S::qDocPSelectNameProperty,
     {"qDocPSelectNameProperty",
      "select docprop_descr from doc_kind_properties where docprop_id = :DOC_PROP_ID",
      {{"DOC_PROP_ID", otInteger}}}},
    {&S::qDocPUpdateProperty,
     {"qDocPUpdateProperty",
      "update doc_kind_properties set dockind_id = :DOC_TYPE_ID, doc_mu_kind = :DOC_MU_KIND,"
      " doc_format = :DOC_FORMAT, docprop_descr = :DOCPROP_DESCR,"
      " docprop_name = :DOCPROP_NAME, docprop_kind = :DOCPROP_KIND,"
      " docprop_visible = :DOCPROP_VISIBLE, docprop_notnull = :DOCPROP_NOTNULL,"
      " docprop_unique = :DOCPROP_UNIQUE, docprop_object = :DOCPROP_OBJECT,"
      " docprop_repeat = :DOCPROP_REPEAT, docprop_multi = :DOCPROP_MULTI,"
      " docprop_sql = :DOCPROP_SQL, docprop_rule_child = :DOCPROP_RULE_CHILD,"
      " docprop_rule_parent = :DOCPROP_RULE_PARENT, docprop_fpath = :DOCPROP_FPATH,"
      " docprop_script = :DOCPROP_SCRIPT, show_order = :SHOW_ORDER,"
      " default_value = :DEFAULT_VALUE, docprop_tree_kind = :DOCPROP_TREE_KIND,"
      " docprop_valid = :DOCPROP_VALID"
      " where docprop_id = :DOC_PROP_ID",
      {{"DOC_PROP_ID", otInteger}, {"DOC_TYPE_ID", otInteger}, {"DOC_MU_KIND", otInteger},
       {"DOC_FORMAT", otInteger}, {"DOCPROP_DESCR", otString}, {"DOCPROP_NAME", otString},
       {"DOCPROP_KIND", otInteger}, {"DOCPROP_VISIBLE", otInteger},
       {"DOCPROP_NOTNULL", otInteger}, {"DOCPROP_UNIQUE", otInteger},
       {"DOCPROP_OBJECT", otString}, {"DOCPROP_REPEAT", otInteger},
       {"DOCPROP_MULTI", otInteger}, {"DOCPROP_SQL", otString},
       {"DOCPROP_RULE_CHILD", otInteger}, {"DOCPROP_RULE_PARENT", otInteger},
       {"DOCPROP_FPATH", otString}, {"DOCPROP_SCRIPT", otString}, {"SHOW_ORDER", otInteger},
       {"DEFAULT_VALUE", otString}, {"DOCPROP_TREE_KIND", otInteger},
       {"DOCPROP_VALID", otInteger}}}},
    {&S::qDocPDeleteProperty,
     {"qDocPDeleteProperty",
      "delete from doc_kind_properties where docprop_id = :DOC_PROP_ID"
      " and dockind_id = :DOC_TYPE_ID",
      {{"DOC_PROP_ID", otInteger}, {"DOC_TYPE_ID", otInteger}}}},
    // The first property goes out of the way (past every order of every kind) so that no two
    // properties share an order on the way.
    {&S::qDocPExchangeOrder,
     {"qDocPExchangeOrder",
      "declare\n"
      "  tmporder integer;\n"
      "  order1 integer;\n"
      "  order2 integer;\n"
      "begin\n"
      "  select nvl(max(show_order) + 1, 1) into tmporder from doc_kind_properties;\n"
      "  select show_order into order1 from doc_kind_properties\n"
      "   where docprop_id = :DOCPROP_ID1;\n"
      "  select show_order into order2 from doc_kind_properties\n"
      "   where docprop_id = :DOCPROP_ID2;\n"
      "  update doc_kind_properties set show_order = tmporder where docprop_id = :DOCPROP_ID1;\n"
      "  update doc_kind_properties set show_order = order1 where docprop_id = :DOCPROP_ID2;\n"
      "  update doc_kind_properties set show_order = order2 where docprop_id = :DOCPROP_ID1;\n"
      "end;",
      {{"DOCPROP_ID1", otInteger}, {"DOCPROP_ID2", otInteger}}}},
    {&S::qDocPPushShowOrders,
     {"qDocPPushShowOrders",
      "declare\n"
      "  top_order integer;\n"
      "begin\n"
      "  select nvl(max(show_order), 0) into top_order from doc_kind_properties\n"
      "   where dockind_id = :DOCKIND_ID;\n"
      "  update doc_kind_properties set show_order = show_order + top_order\n"
      "   where dockind_id = :DOCKIND_ID and show_order >= :MIN_SHOWORDER;\n"
      "end;",
      {{"DOCKIND_ID", otInteger}, {"MIN_SHOWORDER", otInteger}}}},
    {&S::qDocPUpdateVocName,
     {"qDocPUpdateVocName",
      "update vocabs set name = :NAME"
      " where value_id = :VALUE_ID and vocab_id = get_vocab_id('Doc_RefKind')",
      {{"NAME", otString}, {"VALUE_ID", otInteger}}}},

    {&S::qDocFGetPropStatus,
     {"qDocFGetPropStatus",
      "select docprop_id, doceventkind_id, dockind_id, docprop_notnull, docprop_visible,"
      " docprop_runscript from doc_prop_events"
      " where docprop_id = :DOCPROP_ID and dockind_id = :DOCKIND_ID"
      " and docprop_runscript = :DOCPROP_RUNSCRIPT order by doceventkind_id",
      {{"DOCPROP_ID", otInteger}, {"DOCKIND_ID", otInteger}, {"DOCPROP_RUNSCRIPT", otString}}}},
    {&S::qDocFSetPropStatus_update,
     {"qDocFSetPropStatus_update",
      "UPDATE DOC_PROP_EVENTS SET docprop_notnull = :DOCPROP_NOTNULL,"
      " docprop_visible = :DOCPROP_VISIBLE, docprop_runscript = :DOCPROP_RUNSCRIPT"
      " WHERE (docprop_id = :DOCPROP_ID) and (doceventkind_id = :DOCEVENTKIND_ID)"
      " and (dockind_id = :DOCKIND_ID) ",
      {{"DOCPROP_ID", otInteger}, {"DOCEVENTKIND_ID", otInteger}, {"DOCKIND_ID", otInteger},
       {"DOCPROP_NOTNULL", otInteger}, {"DOCPROP_VISIBLE", otInteger},
       {"DOCPROP_RUNSCRIPT", otString}}}},
    {&S::qDocFSetPropStatus_insert,
     {"qDocFSetPropStatus_insert",
      "insert into doc_prop_events (docprop_id, doceventkind_id, dockind_id, docprop_notnull,"
      " docprop_visible, docprop_runscript) values (:DOCPROP_ID, :DOCEVENTKIND_ID,"
      " :DOCKIND_ID, :DOCPROP_NOTNULL, :DOCPROP_VISIBLE, :DOCPROP_RUNSCRIPT)",
      {{"DOCPROP_ID", otInteger}, {"DOCEVENTKIND_ID", otInteger}, {"DOCKIND_ID", otInteger},
       {"DOCPROP_NOTNULL", otInteger}, {"DOCPROP_VISIBLE", otInteger},
       {"DOCPROP_RUNSCRIPT", otString}}}},
    {&S::qDocFSetPropStatus_delete,
     {"qDocFSetPropStatus_delete",
      "delete from doc_prop_events where docprop_id = :DOCPROP_ID"
      " and doceventkind_id = :DOCEVENTKIND_ID and dockind_id = :DOCKIND_ID",
      {{"DOCPROP_ID", otInteger}, {"DOCEVENTKIND_ID", otInteger}, {"DOCKIND_ID", otInteger}}}},

    {&S::qDocPGetDisplayInfo,
     {"qDocPGetDisplayInfo",
      "select docprop_id, name_prefix, name_suffix, multi_count, show_null, null_value"
      " from doc_kind_name where dockind_id = :DOCKIND_ID order by show_order",
      {{"DOCKIND_ID", otInteger}}}},
    {&S::qDocPGetMUid,
     {"qDocPGetMUid",
      "begin\n"
      "  select min(mu_id) into :MU_ID from measuring_unit\n"
      "   where mu_name = :MU_NAME and pattern = :PATTERN;\n"
      "  if :MU_ID is null then\n"
      "    insert into measuring_unit (mu_name, pattern) values (:MU_NAME, :PATTERN)\n"
      "    returning mu_id into :MU_ID;\n"
      "  end if;\n"
      "end;",
      {{"MU_ID", otInteger}, {"MU_NAME", otString}, {"PATTERN", otInteger}}}},
    {&S::qDocFGetMUallList,
     {"qDocFGetMUallList",
      "select mu_id, mu_name, pattern from measuring_unit where mu_name is not null"
      " order by mu_id"}},
    {&S::qDocCGetPropertiesList,
     {"qDocCGetPropertiesList",
      "select docprop_id, doc_mu_kind, docprop_descr, docprop_name, docprop_kind,"
      " docprop_visible, docprop_notnull, docprop_unique, docprop_object, docprop_repeat,"
      " docprop_multi, docprop_sql, show_order, docprop_rule_child, docprop_rule_parent,"
      " docprop_fpath, docprop_script from doc_kind_properties"
      " where dockind_id = :DOCKIND_ID order by show_order",
      {{"DOCKIND_ID", otInteger}}}},
    {&S::qDocCGetRefInfo,
     {"qDocCGetRefInfo",
      "select dockind_id, dockind_descr, dockind_filter from docf_ref_kinds(:DOCPROP_ID, true)",
      {{"DOCPROP_ID", otInteger}}}},
    {&S::qDocPGetRefKindList,
     {"qDocPGetRefKindList", RefKindList(), {{"DOCKIND_ID", otString}}}},
    {&S::qDocPGetFunctionList,
     {"qDocPGetFunctionList",
      "select substr(object_name, 6) as function_name from user_objects"
      " where object_type in ('FUNCTION', 'PROCEDURE') and substr(object_name, 1, 5) = 'DOCF_'"
      " order by object_name"}},
    {&S::qDocPTestSQL,
     {"qDocPTestSQL", ":SQL",
      {db::Substitution("SQL", {"select 1 from dual", "delete from doc_kind_name where 1 = 0"})}}},
});

}  // namespace

KindStatements::KindStatements() { kStatements.Fill(*this); }

std::vector<db::Query*> KindStatements::All() { return kStatements.Members(*this); }

}  // namespace talvex::docformz
