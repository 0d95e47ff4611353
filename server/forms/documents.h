#pragma once
// The steps on formalized documents that the kernel and the document forms object share, on
// the statements of DocumentStatements: creation of a never-saved document, the formalized
// document of an ordinary one, the deletion of a list of never-saved documents and the
// document card. Each object adds its sessions, protocol lines, audit rows and statuses.
// The steps throw what the database throws.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/db/query.h"
#include "platform/variant/variant.h"

namespace talvex::forms {

// A new never-saved document "/\" of dockind_id through qDocFInsertDocument: its id. Nothing
// committed.
int32_t InsertDocument(db::Query& q, int32_t dockind_id);

// The formalized document of doc_parent and its kind through qDocFGetFormzDocumentID: 0, or
// -202 with both left as they were when it has none.
int32_t FormzDocumentID(db::Query& q, int32_t doc_parent, int32_t& doc_id, int32_t& dockind_id);

// The ids of column 0 as an integer array's text ("{1,2}"); empty for an empty list (Empty or
// Null, or no rows). A cell that is no integer throws.
std::string IdArrayText(const Variant& list);

// Deletes the documents of list's column 0 that are "/\" and have no 'saved' event through
// qDeleteDocumentsNoSaved (the ids bound as one integer array) and commits its session; an
// empty list deletes and commits nothing.
void DeleteNeverSaved(db::Query& q, const Variant& list);

// What the card of a document shows.
struct DocumentCard {
  std::string document_name, dockind_namevar, dockind_name;
  int32_t current_status = -1;
  int32_t document_eventid = -1;
  double document_eventdate = 0;
  Variant status_list;
  bool found = true;  // false: qDocFGetDocInfo had no row (the names stay empty)
};

// The object's own operations that the card runs, each with its own lines and failure steps.
struct CardSteps {
  // DocCGetKindInfo: a kind's name and system name.
  std::function<void(int32_t dockind_id, std::string& name, std::string& name_var)> kind_info;
  std::function<void(int32_t document_id, int32_t& status)> status;  // DocFGetStatus
  // DocFGetLastStatusEvent: the last status event and its date.
  std::function<void(int32_t document_id, int32_t& event_id, double& event_date)> last_event;
  // DocFGetStatusList: its status (0, -202 or a failure) and the list.
  std::function<int32_t(int32_t document_id, int32_t dockind_id, int32_t status, Variant& list)>
      status_list;
  // A line into the client's protocol.
  std::function<void(const std::string& line)> protocol;
  // After the document was read (optional): its id and "name(kind name)", on q's session.
  std::function<void(int32_t document_id, const std::string& shown, db::Session* session)> read;
};

// The card of document_id (a document not yet created when below 1: the kind's names and the
// status 'created', 3853), its kind into dockind_id when the document has a row: 0, or -100
// when the status list failed (the card as far as it got). A status list of no rows is Null.
int32_t ReadCard(db::Query& info, int32_t document_id, int32_t& dockind_id, DocumentCard& card,
                 const CardSteps& steps);

}  // namespace talvex::forms
