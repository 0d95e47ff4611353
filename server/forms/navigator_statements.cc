/*
 * Holds the SQL of the navigator reads and the property-list reads in one table keyed by
 * NavigatorStatements members, each with its typed bind variables. The constructor fills every
 * member from this table and All returns them. NavigatorStatementOn defines a single named entry
 * on a new query for another session. The permission filters call the documents package inside the
 * database, so the filtered statements drop rows before those rows reach the C++ code.
 */
#include "server/forms/navigator_statements.h"

#include "platform/db/statement_set.h"

namespace talvex::forms {
namespace {

using db::otInteger;
using S = NavigatorStatements;

// The two property lists differ: the kind tree's lists every property, while the document tree's
// lists only kinds 9 and 12 that pass read check 1. qDocFNavGetRefDocs drops targets whose newest
// history-0 event is 'deleted', and also targets with no such event, because the lateral join is
// inner; the newest references come first. In qDocFNavGetFullRefInfo, an object of " 42 " gives
// kind 42 while a ten-digit object gives no row. Its left join keeps a back reference whose kind
// has no 'Doc_Kind' entry, with a null name.
const db::StatementTable<NavigatorStatements> kStatements("forms navigator", {
    {&S::qDocFIsDocKindCanLink,
     {"qDocFIsDocKindCanLink",
      "select is_docf_ref_avail(:DOCKIND_PARENT, :DOCKIND_CHILD) as DOCKIND_CAN_LINK from dual",
      {{"DOCKIND_PARENT", otInteger}, {"DOCKIND_CHILD", otInteger}}}},
    // A kind's entry in 'Doc_Kind': its name is shown, its value is the system name. No row for
    // a kind that is not there.
    {&S::qDocFNavVGetKindInfo,
     {"qDocFNavVGetKindInfo",
      "select k.name dockind_descr, k.value dockind_name,"
      " documents.docf_get_permissions(:DOCKIND_ID, NULL, NULL, NULL) dockind_permission"
      " from vocabs k where k.vocab_id = get_vocab_id('Doc_Kind') and k.value_id = :DOCKIND_ID",
      {{"DOCKIND_ID", otInteger}}}},
    {&S::qDocFNavVGetRefPropsList,
     {"qDocFNavVGetRefPropsList",
      "select docprop_id, docprop_name, docprop_descr, docprop_kind, docprop_object,"
      " documents.docf_get_permissions(:DOCKIND_ID, documents.docf_current_status(:DOCUMENT_ID),"
      " docprop_id, NULL) docprop_permission"
      " from doc_kind_properties where dockind_id = :DOCKIND_ID order by show_order, docprop_id",
      {{"DOCKIND_ID", otInteger}, {"DOCUMENT_ID", otInteger}}}},
    {&S::qDocFNavGetDocInfo,
     {"qDocFNavGetDocInfo",
      "select dt.doc_descr, k.name dockind_descr, dt.dockind_id,"
      " documents.docf_get_permissions(dt.dockind_id, documents.docf_current_status(:DOCUMENT_ID),"
      " NULL, NULL) doc_permission"
      " from documents_tree dt left join vocabs k on k.vocab_id = get_vocab_id('Doc_Kind')"
      " and k.value_id = dt.dockind_id where dt.document_id = :DOCUMENT_ID",
      {{"DOCUMENT_ID", otInteger}}}},
    {&S::qDocFNavGetRefPropsList,
     {"qDocFNavGetRefPropsList",
      "select docprop_id, docprop_name,"
      " documents.docf_get_permissions(:DOCKIND_ID, documents.docf_current_status(:DOCUMENT_ID),"
      " docprop_id, NULL) docprop_permission, docprop_kind, docprop_object"
      " from doc_kind_properties where dockind_id = :DOCKIND_ID and docprop_kind in (9, 12)"
      " and documents.docf_check_permissions(1, :DOCKIND_ID,"
      " documents.docf_current_status(:DOCUMENT_ID), docprop_id, NULL) = 1"
      " order by show_order, docprop_id",
      {{"DOCKIND_ID", otInteger}, {"DOCUMENT_ID", otInteger}}}},
    {&S::qDocFNavGetRefInfo,
     {"qDocFNavGetRefInfo",
      "select k.dockind_id, k.dockind_descr, k.dockind_filter"
      " from docf_ref_kinds(:DOCPROP_ID, true) k"
      " where documents.docf_check_permissions(254, k.dockind_id, NULL, NULL) = 0",
      {{"DOCPROP_ID", otInteger}}}},
    // The target's current event: its newest of history 0, which is also the status its
    // permission is read in.
    {&S::qDocFNavGetRefDocs,
     {"qDocFNavGetRefDocs",
      "select dr.doctarget_id document_id from doc_references dr"
      " join documents_tree dt on dt.document_id = dr.doctarget_id"
      " join lateral (select e.doceventkind_id from doc_events e"
      " where e.document_id = dr.doctarget_id and e.history = 0"
      " order by e.docevent_id desc limit 1) de on true"
      " where dr.docsource_id = :DOCUMENT_ID and dr.docpropsource_id = :DOCPROP_ID"
      " and de.doceventkind_id is distinct from get_doceventkind_id('deleted')"
      " and documents.docf_check_permissions(1, dt.dockind_id, de.doceventkind_id, NULL, NULL) = 1"
      " order by dr.docref_id desc",
      {{"DOCUMENT_ID", otInteger}, {"DOCPROP_ID", otInteger}}}},
    // concat() as Oracle's ||: a missing prefix or suffix is the empty text.
    {&S::qDocFGetPropertiesList,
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
    {&S::qDocFNavGetFullRefInfo,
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

});

}  // namespace

// Fill sets up each member from kStatements when the set is built.
NavigatorStatements::NavigatorStatements() { kStatements.Fill(*this); }

std::vector<db::Query*> NavigatorStatements::All() { return kStatements.Members(*this); }

// ListedKinds and RefDocKinds use this to read kinds on a session other than the one their
// statement set runs on. The caller owns the returned query.
std::unique_ptr<db::Query> NavigatorStatementOn(std::string_view name, db::Session& session) {
  auto query = std::make_unique<db::Query>(&session);
  // Defines the query from kStatements' entry named `name`, the same SQL and variables that the
  // matching member gets.
  kStatements.Define(*query, name);
  return query;
}

}  // namespace talvex::forms
