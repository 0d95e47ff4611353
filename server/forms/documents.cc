/*
 * Runs the shared document statements: insertion, the formalized-document lookup, the deletion of
 * never-saved documents, and the card. The card reads the document's row through the info query
 * and leaves the status reads and protocol lines to the CardSteps callbacks. The calls run in
 * order: row, status, last event, status list.
 */
#include "server/forms/documents.h"

#include "platform/db/session.h"
#include "server/core/tables/any_array.h"

namespace talvex::forms {
namespace {

// The status a card for a document not yet written shows: 'created'.
constexpr int32_t kCreatedStatus = 3853;

}  // namespace

int32_t InsertDocument(db::Query& q, int32_t dockind_id) {
  q.Close();
  q.SetVariable("DOCKIND_ID", dockind_id);
  q.Execute();
  // The new id comes back through the RETURNING bind variable, not through a result row.
  const int32_t document_id = static_cast<int32_t>(q.GetVariable("DOCUMENT_ID").AsInteger());
  q.Close();
  return document_id;
}

int32_t FormzDocumentID(db::Query& q, int32_t doc_parent, int32_t& doc_id, int32_t& dockind_id) {
  q.Close();
  q.SetVariable("DOCUMENT_ID", doc_parent);
  q.Execute();
  if (q.Eof()) {
    q.Close();
    return -202;
  }
  doc_id = static_cast<int32_t>(q.Field("DOCFORMZ_ID").AsInteger());
  dockind_id = static_cast<int32_t>(q.Field("DOCKIND_ID").AsInteger());
  q.Close();
  return 0;
}

std::string IdArrayText(const Variant& list) {
  if (list.IsEmpty() || list.IsNull()) return "";
  const core::TAnyArray ids = core::TAnyArray::CreateFromVariant(list, true, core::NullAware::kOn);
  std::string text;
  for (int32_t r = 0; r < ids.Count(); ++r) {
    text += (text.empty() ? "{" : ",") + std::to_string(ids.GetValue(r, 0).ToInt32());
  }
  // For example, rows 5 and 7 give "{5,7}"; no rows leave the text empty, with no braces.
  return text.empty() ? text : text + "}";
}

void DeleteNeverSaved(db::Query& q, const Variant& list) {
  const std::string ids = IdArrayText(list);
  if (ids.empty()) return;
  q.Close();
  q.SetVariable("DOC_LIST", ids);
  q.Execute();
  // This commits the query's own session, so any other work pending on that session is committed
  // too.
  q.GetSession()->Commit();
}

int32_t ReadCard(db::Query& info, int32_t document_id, int32_t& dockind_id, DocumentCard& card,
                 const CardSteps& steps) {
  // A card for a document not yet created takes its names from the kind and skips every status
  // read; dockind_id must already hold the kind.
  if (document_id < 1) {
    steps.kind_info(dockind_id, card.dockind_name, card.dockind_namevar);
    card.current_status = kCreatedStatus;
  } else {
    info.Close();
    info.SetVariable("DOCUMENT_ID", document_id);
    info.Execute();
    // found starts true, so it must be set here; a missing row leaves the names empty, but the
    // status steps below still run.
    card.found = !info.Eof();
    if (card.found) {
      card.document_name = info.Field("DOC_DESCR").AsString();
      card.dockind_name = info.Field("DOCKIND_DESCR").AsString();
      card.dockind_namevar = info.Field("DOCKIND_NAMEVAR").AsString();
      dockind_id = static_cast<int32_t>(info.Field("DOCKIND_ID").AsInteger());
      const std::string shown = card.document_name + "(" + card.dockind_name + ")";
      steps.protocol("###Доступ к документу: №" + std::to_string(document_id) + " Название: " +
                     shown);
      if (steps.read) steps.read(document_id, shown, info.GetSession());
    }
    info.Close();
    steps.status(document_id, card.current_status);
    steps.last_event(document_id, card.document_eventid, card.document_eventdate);
  }
  const int32_t listed =
      steps.status_list(document_id, dockind_id, card.current_status, card.status_list);
  // No statuses is not a failure: the card still answers 0, with a Null list.
  if (listed == -202) {
    card.status_list = Variant::Null();
  } else if (listed != 0) {
    return -100;
  }
  return 0;
}

}  // namespace talvex::forms
