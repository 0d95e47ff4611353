/*
 * Declares the text and bind variables of each shared document statement in one table keyed by a
 * DocumentStatements member. The constructor fills every member's query from that table, and All
 * lists the members back through the same table.
 */
#include "server/forms/document_statements.h"

#include "platform/db/statement_set.h"
#include "platform/db/tree_walk.h"

namespace talvex::forms {
namespace {

using db::otInteger;
using db::otString;
using S = DocumentStatements;

// Each row ties a member pointer to the statement's name, SQL text and typed bind variables.
// DOC_LIST is bound as a string and cast to integer[] in SQL, which is why IdArrayText builds the
// "{1,2}" form. QGetFunctionList puts a tree walk over vocabs, starting at DOCKIND_ID, in front of
// its select and orders the rows by the walk's order, then show_order, then docprop_id.
const db::StatementTable<DocumentStatements> kStatements("forms documents", {
    {&S::qDocFInsertDocument,
     {"qDocFInsertDocument",
      "INSERT INTO DOCUMENTS_TREE (PARENT, DOC_KIND, DOC_NAME, DOCKIND_ID)"
      " VALUES (0, 0, '/\\', :DOCKIND_ID) RETURNING DOCUMENT_ID INTO :DOCUMENT_ID",
      {{"DOCKIND_ID", otInteger}, {"DOCUMENT_ID", otInteger}}}},
    // The kind's names by a join: the vocabulary lookups as functions in the select list
    // plan their own queries again at each execution, a sixth of the card's time.
    {&S::qDocFGetDocInfo,
     {"qDocFGetDocInfo",
      "select dt.doc_descr, k.value dockind_namevar, k.name dockind_descr, dt.dockind_id"
      " from documents_tree dt left join vocabs k on k.value_id = dt.dockind_id"
      " and k.vocab_id = (select get_vocab_id('doc_kind'))"
      " where dt.document_id = :DOCUMENT_ID",
      {{"DOCUMENT_ID", otInteger}}}},
    {&S::qDocFGetFormzDocumentID,
     {"qDocFGetFormzDocumentID",
      "select dt1.docformz_id, dt2.dockind_id from documents_tree dt1"
      " join documents_tree dt2 on dt1.docformz_id = dt2.document_id"
      " where dt1.document_id = :DOCUMENT_ID",
      {{"DOCUMENT_ID", otInteger}}}},
    // The ids travel as one bound integer array, never as SQL text.
    {&S::qDeleteDocumentsNoSaved,
     {"qDeleteDocumentsNoSaved",
      "delete from documents_tree d where d.document_id = any(cast(:DOC_LIST as integer[]))"
      " and d.doc_name = '/\\' and not exists (select 1 from doc_events e"
      " where e.document_id = d.document_id and e.doceventkind_id = get_doceventkind_id('saved'))",
      {{"DOC_LIST", otString}}}},
    {&S::QGetFunctionList,
     {"QGetFunctionList",
      db::TreeWalk("vocabs", "v.value_id, v.parent", "value_id", "parent",
                   "v.value_id = :DOCKIND_ID and v.vocab_id = get_vocab_id('Doc_Kind')",
                   " and v.vocab_id = get_vocab_id('Doc_Kind')") +
          "select p.docprop_name, p.dockind_id, p.docprop_id, p.docprop_script, p.docprop_kind"
          " from doc_kind_properties p join tree t on t.value_id = p.dockind_id"
          " where p.docprop_script is not null and p.docprop_kind = 19"
          " and documents.docf_check_permissions(1, p.dockind_id, p.docprop_id, null) = 1"
          " order by t.walk_order, p.show_order, p.docprop_id",
      {{"DOCKIND_ID", otInteger}}}},
});

}  // namespace

// Each member gets its statement from kStatements at construction, so a set can run once it is
// built.
DocumentStatements::DocumentStatements() { kStatements.Fill(*this); }

// These are pointers to this object's own members, so they are only valid while this object lives
// where it is.
std::vector<db::Query*> DocumentStatements::All() { return kStatements.Members(*this); }

}  // namespace talvex::forms
