#pragma once
// The steps of a document's event chain (doc_events) that the kernel and the documents object
// both take: the document of an event, a history event after one, a deletion, and the settled
// and history flags of one event. Each function runs its statement on the session given, never
// commits, and throws what the database throws.
#include <cstdint>

#include "platform/db/value.h"

namespace talvex::db {
class Session;
}

namespace talvex::archive {

// The document of event `docevent_id`. An unknown event (or one without a document) fails with
// std::runtime_error "событие N не найдено": acting on "document 0" would change nothing and
// still report success.
int32_t EventDocumentId(db::Session& session, int32_t docevent_id);

// A history event (history 1) of kind `event_name` ('renamed', 'modified') by `event_user`
// after `previous_event`, with its document, kind and folder; the previous event stays
// current. An unknown previous event writes nothing.
void InsertHistoryEvent(db::Session& session, int32_t previous_event, int32_t event_user,
                        const char* event_name);

// Event `docevent_id` becomes history and a current 'deleted' event of `event_user` follows it
// in the same folder. An unknown event fails (ORA-01403) and changes nothing.
void InsertDeleteEvent(db::Session& session, int32_t docevent_id, int32_t event_user);

// The event's settled and history flags := the values given (NULL included: history NULL takes
// the event out of every list that asks for history 0). No such event changes nothing.
void UpdateEvent(db::Session& session, int32_t docevent_id, const db::Value& settled,
                 const db::Value& history);

}  // namespace talvex::archive
