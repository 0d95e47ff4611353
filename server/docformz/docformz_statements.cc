#include "server/docformz/docformz_statements.h"

#include "platform/db/statement_set.h"

namespace talvex::docformz {
namespace {

using db::otInteger;
using db::otString;
using S = DocFormzStatements;

const db::StatementTable<DocFormzStatements> kStatements("docformz", {
    {&S::qDocFGetKindTypeByPropID,
     {"qDocFGetKindTypeByPropID",
      "select docprop_kind, docprop_script, docprop_fpath from doc_kind_properties"
      " where docprop_id = :DOCPROP_ID",
      {{"DOCPROP_ID", otInteger}}}},
    {&S::qDocFGetValuesList,
     {"qDocFGetValuesList",
      "select a.doc_prop_value as v, b.doc_prop_value as v_up, c.doc_prop_value as v_down"
      " from doc_properties a"
      " left join doc_properties b on b.docprop_id = a.docprop_id"
      " and b.document_id = a.document_id and b.plural = a.plural and b.repeat = a.repeat"
      " and b.multi = 1"
      " left join doc_properties c on c.docprop_id = a.docprop_id"
      " and c.document_id = a.document_id and c.plural = a.plural and c.repeat = a.repeat"
      " and c.multi = 2"
      " where a.multi = 0 and a.docprop_id = :DOCPROP_ID and a.document_id = :DOCUMENT_ID"
      " and a.repeat = :REPEAT order by a.plural",
      {{"DOCPROP_ID", otInteger}, {"DOCUMENT_ID", otInteger}, {"REPEAT", otInteger}}}},
    // A target counts by its current event (the newest of history 0); one without any is left
    // out, as one that is deleted.
    {&S::qDocFGetRefValuesList,
     {"qDocFGetRefValuesList",
      "select dr.doctarget_id as document_id, dt.doc_descr as document_name,"
      " get_vocab_name_by_valueid(get_vocab_id('doc_kind'), dt.dockind_id) as dockind_name"
      " from doc_references dr"
      " join documents_tree dt on dt.document_id = dr.doctarget_id"
      " join lateral (select e.doceventkind_id from doc_events e"
      " where e.document_id = dr.doctarget_id and e.history = 0"
      " order by e.docevent_id desc limit 1) de on true"
      " where dr.docsource_id = :DOCUMENT_ID and dr.docpropsource_id = :DOCPROP_ID"
      " and de.doceventkind_id is distinct from get_doceventkind_id('deleted')"
      " order by dr.docref_id desc",
      {{"DOCUMENT_ID", otInteger}, {"DOCPROP_ID", otInteger}}}},
    {&S::qDocFDeleteValues,
     {"qDocFDeleteValues",
      "delete from doc_properties where docprop_id = :DOCPROP_ID and document_id = :DOCUMENT_ID"
      " and repeat = :REPEAT",
      {{"DOCPROP_ID", otInteger}, {"DOCUMENT_ID", otInteger}, {"REPEAT", otInteger}}}},
    {&S::qDocFInsertValue,
     {"qDocFInsertValue",
      "insert into doc_properties (docprop_id, document_id, multi, plural, repeat, doc_prop_value)"
      " values (:DOCPROP_ID, :DOCUMENT_ID, :MULTI, :PLURAL, :REPEAT, :DOC_PROP_VALUE)",
      {{"DOCPROP_ID", otInteger}, {"DOCUMENT_ID", otInteger}, {"MULTI", otInteger},
       {"PLURAL", otInteger}, {"REPEAT", otInteger}, {"DOC_PROP_VALUE", otString}}}},
    {&S::QDocFInsertNULLValue,
     {"QDocFInsertNULLValue",
      "insert into doc_properties (docprop_id, document_id, multi, plural, repeat)"
      " select cast(:DOCPROP_ID as integer), cast(:DOCUMENT_ID as integer), 0, 0,"
      " cast(:REPEAT as integer) from dual where not exists (select 1 from doc_properties"
      " where docprop_id = :DOCPROP_ID and document_id = :DOCUMENT_ID and repeat = :REPEAT)",
      {{"DOCPROP_ID", otInteger}, {"DOCUMENT_ID", otInteger}, {"REPEAT", otInteger}}}},
    // Back references go with their direct ones on the database's side.
    {&S::qDocFDeleteRefValues,
     {"qDocFDeleteRefValues",
      "delete from doc_references where docpropsource_id = :DOCPROP_ID"
      " and docsource_id = :DOCUMENT_ID and doctarget_id = :DOCTARGET_ID and repeat = :REPEAT",
      {{"DOCPROP_ID", otInteger}, {"DOCUMENT_ID", otInteger}, {"DOCTARGET_ID", otInteger},
       {"REPEAT", otInteger}}}},
    {&S::qDocFDeletePropRefValues,
     {"qDocFDeletePropRefValues",
      "delete from doc_references where docpropsource_id = :DOCPROP_ID"
      " and docsource_id = :DOCUMENT_ID and repeat = :REPEAT",
      {{"DOCPROP_ID", otInteger}, {"DOCUMENT_ID", otInteger}, {"REPEAT", otInteger}}}},
    // Statuses that a client may give carry value_access_type 1.
    {&S::qDocFGetStatusByName,
     {"qDocFGetStatusByName",
      "select value_id status_id from vocabs where vocab_id = get_vocab_id('Doc_EventKind')"
      " and name = :STATUS_NAME and value_access_type = 1",
      {{"STATUS_NAME", otString}}}},
    {&S::qDocFUpdateRootDocument,
     {"qDocFUpdateRootDocument",
      "UPDATE documents_tree SET docformz_id = :DOCFORMZ_ID WHERE document_id = :DOCUMENT_ID",
      {{"DOCFORMZ_ID", otInteger}, {"DOCUMENT_ID", otInteger}}}},
    // Events of one date in the order they were made.
    {&S::qDocFGetHistory,
     {"qDocFGetHistory",
      "SELECT get_contact_fullname(event_user) contact, event_date,"
      " get_vocab_value_by_valueid(get_vocab_id('Doc_EventKind'), doceventkind_id) event"
      " FROM doc_events de WHERE de.document_id = :DOCUMENT_ID ORDER BY event_date, docevent_id",
      {{"DOCUMENT_ID", otInteger}}}},
    // A document without any current event is no deleted one.
    {&S::qDocFBrGetDocumentsList,
     {"qDocFBrGetDocumentsList",
      "select dt.document_id, dt.doc_descr from documents_tree dt"
      " where dt.dockind_id = :DOCKIND_ID and documents.docf_current_status(dt.document_id)"
      " is distinct from get_doceventkind_id('deleted')",
      {{"DOCKIND_ID", otInteger}}}},
    // COLUMNS and DOCUMENTS are built from integers only (docformz_value_views.cc).
    {&S::qDocFBrGetViewValues,
     {"qDocFBrGetViewValues",
      "select document_id, :COLUMNS from documents_tree where document_id in (:DOCUMENTS)",
      {db::Substitution("COLUMNS", {"(documents.docf_get_display_value(document_id, -1))"}),
       db::Substitution("DOCUMENTS", {"-1", "1, 2"})}}},
    // The same with VDOC (a kind's view) and COL (its sort), integers and fixed texts only.
    {&S::qDocFTextSort,
     {"qDocFTextSort",
      "select document_id, :COLUMNS from :VDOC where document_id in (:DOCUMENTS) order by :COL",
      {db::Substitution("COLUMNS", {"(documents.docf_get_display_value(document_id, -1))"}),
       db::Substitution("VDOC", {"documents_tree"}), db::Substitution("DOCUMENTS", {"-1"}),
       db::Substitution("COL", {"document_id", "to_number(doc_name) desc",
                                "to_date(doc_name,'DD.MM.YYYY^HH24:MI:SS')"})}}},
});

}  // namespace

DocFormzStatements::DocFormzStatements() { kStatements.Fill(*this); }

std::vector<db::Query*> DocFormzStatements::All() {
  std::vector<db::Query*> all = kStatements.Members(*this);
  for (db::Query* q : kinds.All()) all.push_back(q);
  for (db::Query* q : values.All()) all.push_back(q);
  for (db::Query* q : lookups.All()) all.push_back(q);
  for (db::Query* q : documents.All()) all.push_back(q);
  for (db::Query* q : navigator.All()) all.push_back(q);
  for (db::Query* q : permissions.All()) all.push_back(q);
  for (db::Query* q : xml.All()) all.push_back(q);
  return all;
}

void DocFormzStatements::PointAt(db::Session* session) {
  for (db::Query* q : All()) q->SetSession(session);
}

}  // namespace talvex::docformz
