#include "server/kernel/form_statements.h"

#include "platform/db/statement_set.h"

namespace talvex::kernel {
namespace {

using db::otInteger;
using db::otString;
using F = FormStatements;

const db::StatementTable<FormStatements> kStatements("kernel forms", {
    {&F::qDocFGetNotNullListPlan,
     {"qDocFGetNotNullListPlan",
      "select de.docprop_id, de.doceventkind_id, de.docprop_notnull from doc_prop_events de"
      " where de.dockind_id=:dockind_id",
      {{"DOCKIND_ID", otInteger}}}},
    // A status without a colour row gets one: the colour is the pair's, whichever row holds it.
    {&F::QUpdateEventColor,
     {"QUpdateEventColor",
      "insert into doc_kinds_events (dockind_id, doceventkind_id, browser_color)"
      " values (:TYPE_ID, :EVENT_ID, :ECOLOR) on conflict (dockind_id, doceventkind_id)"
      " do update set browser_color = excluded.browser_color",
      {{"TYPE_ID", otInteger}, {"EVENT_ID", otInteger}, {"ECOLOR", otString}}}},
    {&F::QColorList,
     {"QColorList",
      "select doceventkind_id, BROWSER_COLOR from  doc_kinds_events WHERE dockind_id = :TYPE_ID"
      " order by doceventkind_id",
      {{"TYPE_ID", otInteger}}}},
    {&F::QGetScriptSource,
     {"QGetScriptSource", "select text from user_source t where name=upper(:name) order by line",
      {{"NAME", otString}}}},
    {&F::qGetResourceFpath,
     {"qGetResourceFpath",
      "select p.docprop_fpath from doc_kind_properties p"
      " where p.docprop_descr = :DESCR and p.dockind_id in (select k.value_id from vocabs k"
      " where k.vocab_id = get_vocab_id('Doc_Kind') and k.value = 'RESOURCE$')",
      {{"DESCR", otString}}}},
    {&F::QGetRefListByContext,
     {"QGetRefListByContext",
      "select r.doctarget_id as document_id,"
      " documents.get_doc_descr(r.doctarget_id) as doc_descr"
      " from doc_references r join documents_tree t on t.document_id = r.doctarget_id"
      " where r.docsource_id = :SOURCE_ID and r.docpropsource_id = :PROPSOURCE_ID"
      " and upper(t.doc_descr) like upper(:CONTEXT) order by r.docref_id",
      {{"SOURCE_ID", otInteger}, {"PROPSOURCE_ID", otInteger}, {"CONTEXT", otString}}}},
    // A block, not a select: the access layer runs a lone query outside a transaction, and the
    // link must wait for the client's commit whatever ran before it.
    {&F::qDocFInsertParentLink,
     {"qDocFInsertParentLink", "begin insert_parent_link(:KIND_ID, :DOC_ID, :PARENT_ID); end;",
      {{"KIND_ID", otInteger}, {"DOC_ID", otInteger}, {"PARENT_ID", otInteger}}}},
    // A change is a first part (multi 0) written or a reference added, at the time and by the
    // user the history row keeps.
    {&F::QGetDocHist,
     {"QGetDocHist",
      "select distinct h.xdate,"
      " (select c.display from clients_tree c where c.ct_item_id = h.xuser) as fio,"
      " p.docprop_name,"
      " documents.docf_get_display_value_hist(h.document_id, h.docprop_id, h.xdate) as new_value"
      " from doc_properties_ext h join doc_kind_properties p on p.docprop_id = h.docprop_id"
      " where h.document_id = :DOCUMENT_ID and h.multi = 0"
      " union"
      " select distinct r.xdate,"
      " (select c.display from clients_tree c where c.ct_item_id = r.xuser), p.docprop_name,"
      " documents.docf_get_display_ref_hist(r.docsource_id, r.docpropsource_id, r.xdate)"
      " from doc_references_ext r join doc_kind_properties p on p.docprop_id = r.docpropsource_id"
      " where r.docsource_id = :DOCUMENT_ID and r.action = 1"
      " order by 1, 3",
      {{"DOCUMENT_ID", otInteger}}}},
    {&F::QGetDocPropHist,
     {"QGetDocPropHist",
      "select distinct h.xdate,"
      " (select c.display from clients_tree c where c.ct_item_id = h.xuser) as fio,"
      " documents.docf_get_display_value_hist(h.document_id, h.docprop_id, h.xdate) as new_value"
      " from doc_properties_ext h"
      " where h.document_id = :DOCUMENT_ID and h.docprop_id = :DOCPROP_ID and h.multi = 0"
      " union"
      " select distinct r.xdate,"
      " (select c.display from clients_tree c where c.ct_item_id = r.xuser),"
      " documents.docf_get_display_ref_hist(r.docsource_id, r.docpropsource_id, r.xdate)"
      " from doc_references_ext r"
      " where r.docsource_id = :DOCUMENT_ID and r.docpropsource_id = :DOCPROP_ID"
      " and r.action = 1 order by 1",
      {{"DOCUMENT_ID", otInteger}, {"DOCPROP_ID", otInteger}}}},
});

}  // namespace

FormStatements::FormStatements() { kStatements.Fill(*this); }

std::vector<db::Query*> FormStatements::All() { return kStatements.Members(*this); }

}  // namespace talvex::kernel
