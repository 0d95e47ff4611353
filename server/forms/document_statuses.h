#pragma once
// The status steps of formalized documents that the kernel and the document forms object
// share, through the DOCUMENTS wrapper each object points at its current session: the change
// with the object's calculation stack, the current and last status, the statuses the user may
// give, the last changes of a list of documents, and the part of a failed change's message
// meant for the user. Each object adds its sessions, protocol lines, audit rows and statuses;
// the steps throw what the database throws and neither commit nor roll back.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/variant/variant.h"

namespace talvex::core {
class TDocumentsPackage;
}

namespace talvex::forms {

// The part of a status change's error meant for the user: the text after its first "*", up
// to a second "*" when one follows; the whole text when it holds none.
std::string StatusErrorText(const std::string& message);

// DOCF_SET_STATUS_2 with the object's calculation stack (FLAG_STACK true, CANUSER$ 1, no
// commit, DEF$ top_document_id, FLAG_RUN run); its RESULT is not used.
void SetStatus(core::TDocumentsPackage& documents, int32_t document_id, int32_t doceventkind_id,
               int32_t call_stack, int32_t top_document_id, bool run);

// DOCF_GET_STATUS: the document's status (0 when it has none).
int32_t GetStatus(core::TDocumentsPackage& documents, int32_t document_id);

// DOCF_GET_STATUS_LAST: the status of the document's last status event, that event and its
// date (a serial date).
struct LastStatusEvent {
  int32_t status = 0;
  int32_t event_id = 0;
  double event_date = 0;
};
LastStatusEvent GetLastStatusEvent(core::TDocumentsPackage& documents, int32_t document_id);

// DOCF_GET_DOCUMENT_STATUSES_2's first five columns as a compressed table [integer, string,
// string, byte, byte] into `list`: 0, or -202 with `list` left as it was when it has no row.
int32_t StatusList(core::TDocumentsPackage& documents, int32_t document_id, int32_t dockind_id,
                   int32_t current_status_id, Variant& list);

// The last change of each document of doc_list's column 0, in order, as a compressed table
// [id, event id, event date]: `last_event` reads one (its status; 0 when it read), a document
// whose read fails is left out after `failed` (the object's "808." line). Empty or Null reads
// as no documents; an id that does not convert throws.
using LastEventStep = std::function<int32_t(int32_t id, LastStatusEvent& event)>;
Variant ModifiedDocuments(const Variant& doc_list, const LastEventStep& last_event,
                          const std::function<void(int32_t id)>& failed);

}  // namespace talvex::forms
