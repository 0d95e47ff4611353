// The documents object's event chain: a document created in a folder, sent (new, itself or a
// copy) and forwarded to recipients, modified and renamed, moved, copied, deleted and brought
// back; and read confirmations. Each operation's writes, the file step's included, are
// committed together or, where it says so, rolled back together.
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/db/query.h"
#include "platform/db/session.h"
#include "server/archive/document_events.h"
#include "server/archive/file_info.h"
#include "server/core/packages/documents_package.h"
#include "server/core/users/users_registry.h"
#include "server/directory/documents.h"
#include "server/directory/documents_statements.h"
#include "server/directory/recipient_ids.h"

namespace talvex::directory {
namespace {

// The values of a new event that QInsertEvent binds (NULL where there is none).
struct NewEvent {
  db::Value previous_event;
  const char* name;
  db::Value document;
  db::Value dockind;  // its code in 'Doc_Kind'
  db::Value folder;
  db::Value settled;
};

// The id the statement returned; none means it found no previous event.
int32_t ReturnedEvent(const db::Query& q, int32_t previous_event) {
  const db::Value id = q.GetVariable("DOCEVENT_ID");
  if (id.IsNull()) {
    throw std::runtime_error("событие " + std::to_string(previous_event) + " не найдено");
  }
  return static_cast<int32_t>(id.AsInteger());
}

// Runs one of the statements that write an event after `previous_event`, with `binds` set;
// answers the new event.
int32_t EventAfter(db::Session& session, const char* statement, int32_t previous_event,
                   int32_t user, const std::vector<std::pair<const char*, db::Value>>& binds) {
  db::Query q(&session);
  DocumentsStatements().Define(q, statement);
  q.SetVariable("PREVIOUS_EVENT", previous_event);
  q.SetVariable("EVENT_USER", user);
  for (const auto& [name, value] : binds) q.SetVariable(name, value);
  q.Execute();
  return ReturnedEvent(q, previous_event);
}

// The previous event leaves its place to the event that follows it.
void Supersede(db::Session& session, int32_t previous_event) {
  db::Query q(&session);
  DocumentsStatements().Define(q, "QSupersedeEvent");
  q.SetVariable("PREVIOUS_EVENT", previous_event);
  q.Execute();
}

int32_t InsertEvent(db::Session& session, int32_t user, const NewEvent& e) {
  db::Query q(&session);
  DocumentsStatements().Define(q, "QInsertEvent");
  q.SetVariable("PREVIOUS_EVENT", e.previous_event);
  q.SetVariable("EVENT_NAME", e.name);
  q.SetVariable("DOCUMENT_ID", e.document);
  q.SetVariable("DOCKIND_ID", e.dockind);
  q.SetVariable("DOCFOLDER_ID", e.folder);
  q.SetVariable("EVENT_USER", user);
  q.SetVariable("SETTLED", e.settled);
  q.SetVariable("HISTORY", 0);
  q.Execute();
  return static_cast<int32_t>(q.GetVariable("DOCEVENT_ID").AsInteger());
}

// A 'sent' event after `previous_event` of `document` (NULL: the previous event's); with
// `dominate` the previous event becomes history.
int32_t SendEvent(db::Session& session, int32_t user, int32_t previous_event,
                  const db::Value& document, uint8_t settled, bool dominate) {
  if (dominate) Supersede(session, previous_event);
  return EventAfter(session, "QInsertSendEvent", previous_event, user,
                    {{"DOCUMENT_ID", document}, {"SETTLED", static_cast<int>(settled)}});
}

int32_t CopyEvent(db::Session& session, int32_t user, int32_t previous_event,
                  const db::Value& folder) {
  return EventAfter(session, "QInsertCopyEvent", previous_event, user, {{"DOCFOLDER_ID", folder}});
}

// The received events of the send event `send_event` for `recipients` (a Variant array of
// contact or department ids, checked: a bad one fails).
void Deliver(db::Session& session, int32_t send_event, const Variant& recipients) {
  db::Query q(&session);
  DocumentsStatements().Define(q, "QInsertReceiveEvent");
  q.SetVariable("IDS", RecipientIdsArray(recipients));
  q.SetVariable("PREVIOUS_EVENT", send_event);
  q.Execute();
}

// One more message for each registered recipient named in `recipients` itself (users below a
// department are not counted), once the events are committed.
void CountMail(const Variant& recipients) {
  if (core::UsrMgr() != nullptr) core::UsrMgr()->ModifyMailCnt(recipients, 1);
}

}  // namespace

int32_t TDocuments::DocCreate(int32_t folder, int32_t parent, int32_t dockind, const Variant& info,
                              int32_t& docid, int32_t& eventid) {
  return Run({"Error during DocCreate : ", OperationFailure::Line::kProtocol, true},
             [&](db::Session& session) {
               int32_t document = 0;
               const int32_t res = FileStep("Error during InsertFile : ", [&](db::Session& s) {
                 document = NewFile(s, parent, info);
               });
               if (res != kOk) return res;
               eventid = InsertEvent(session, registration_.user_id(),
                                     {db::Value(), "created", document, dockind, folder, 0});
               session.Commit();
               docid = document;
               return kOk;
             });
}

int32_t TDocuments::DocSendNew(int32_t eventid, int32_t dockind, const Variant& info,
                               uint8_t settled, int32_t& docid, int32_t& sendeventid) {
  return Run({"Error during DocSendNew : ", OperationFailure::Line::kProtocol, true},
             [&](db::Session& session) {
               // info [0..4] the file, [5] the recipients.
               const Variant& recipients = archive::InfoElement(info, 5, 6);
               int32_t document = 0;
               const int32_t res = FileStep("Error during InsertFile : ", [&](db::Session& s) {
                 document = NewFile(s, 0, info);
               });
               if (res != kOk) return res;
               const int32_t sent = InsertEvent(
                   session, registration_.user_id(),
                   {eventid > 0 ? db::Value(eventid) : db::Value(), "sent", document, dockind,
                    db::Value(), static_cast<int>(settled)});
               Deliver(session, sent, recipients);
               session.Commit();
               CountMail(recipients);
               docid = document;
               sendeventid = sent;
               return kOk;
             });
}

int32_t TDocuments::DocSend(int32_t eventid, const Variant& info, uint8_t settled, uint8_t copy,
                            int32_t& senteventid) {
  return Run({"Error during DocSend : ", OperationFailure::Line::kProtocol, true},
             [&](db::Session& session) {
               const int32_t user = registration_.user_id();
               int32_t previous = eventid;
               db::Value document;
               if (copy != 0) {
                 // A copy goes out; the event stays where it was.
                 previous = CopyEvent(session, user, eventid, db::Value());
                 document = package_->CopyFile(db::Value(), previous, db::Value());
               }
               const int32_t sent = SendEvent(session, user, previous, document, settled, true);
               Deliver(session, sent, info);
               session.Commit();
               CountMail(info);
               senteventid = sent;
               return kOk;
             });
}

int32_t TDocuments::DocForward(int32_t eventid, const Variant& info, uint8_t settled) {
  return Run({"Error during DocForward : ", OperationFailure::Line::kProtocol, true},
             [&](db::Session& session) {
               const int32_t sent = SendEvent(session, registration_.user_id(), eventid,
                                              db::Value(), settled, false);
               Deliver(session, sent, info);
               session.Commit();
               CountMail(info);
               return kOk;
             });
}

int32_t TDocuments::DocModify(int32_t eventid, const Variant& info) {
  return Run({"Error during DocModify : ", OperationFailure::Line::kProtocol, true},
             [&](db::Session& session) {
               const int32_t document = archive::EventDocumentId(session, eventid);
               const int32_t res =
                   FileStep("Error during UpdateFileContent : ",
                            [&](db::Session& s) { ReplaceFileContent(s, document, info); });
               if (res != kOk) return res;
               archive::InsertHistoryEvent(session, eventid, registration_.user_id(), "modified");
               session.Commit();
               return kOk;
             });
}

int32_t TDocuments::DocRename(int32_t eventid, const Variant& info) {
  return Run({"Error during DocRename : ", OperationFailure::Line::kProtocol, true},
             [&](db::Session& session) {
               const int32_t document = archive::EventDocumentId(session, eventid);
               const int32_t res = FileStep("Error during UpdateFile : ",
                                            [&](db::Session& s) { RenameFile(s, document, info); });
               if (res != kOk) return res;
               archive::InsertHistoryEvent(session, eventid, registration_.user_id(), "renamed");
               session.Commit();
               return kOk;
             });
}

int32_t TDocuments::DocMove(int32_t eventid, int32_t folderid, int32_t& moveeventid) {
  return Run({"Error during DocMove : "}, [&](db::Session& session) {
    Supersede(session, eventid);
    moveeventid = EventAfter(session, "QInsertMoveEvent", eventid, registration_.user_id(),
                             {{"DOCFOLDER_ID", folderid}});
    session.Commit();
    return kOk;
  });
}

int32_t TDocuments::DocCopy(int32_t eventid, int32_t folderid, uint8_t move,
                            int32_t& copyeventid) {
  return Run({"Error during DocCopy : ", OperationFailure::Line::kProtocol, true},
             [&](db::Session& session) {
               const int32_t user = registration_.user_id();
               if (move != 0) archive::UpdateEvent(session, eventid, db::Value(), 1);
               const int32_t copied = CopyEvent(session, user, eventid, folderid);
               const db::Value document = package_->CopyFile(db::Value(), copied, db::Value());
               // The copy's own first event, in the copy event's folder, is its current place.
               EventAfter(session, "QInsertCreateEvent", copied, user, {{"DOCUMENT_ID", document}});
               session.Commit();
               copyeventid = copied;
               return kOk;
             });
}

int32_t TDocuments::DocDelete(int32_t eventid) {
  return Run({"Error during DocDelete : "}, [&](db::Session& session) {
    archive::InsertDeleteEvent(session, eventid, registration_.user_id());
    session.Commit();
    return kOk;
  });
}

int32_t TDocuments::DocUndelete(int32_t eventid) {
  return Run({"Error during DocUndelete : "}, [&](db::Session& session) {
    db::Query q(&session);
    DocumentsStatements().Define(q, "QDocUndelete");
    q.SetVariable("DOCEVENT_ID", eventid);
    q.Execute();
    // Anything but a current deletion changes nothing.
    if (q.RowsProcessed() == 0) return kNotFound;
    session.Commit();
    return kOk;
  });
}

int32_t TDocuments::InsertReadConfirmation(const Variant& info) {
  return Run({"Error during InsertReadConfirmation : ", OperationFailure::Line::kProtocol, true},
             [&](db::Session& session) {
               // info [0] recipient, [1] description, [2] content, [3] text to index, [4] the
               // event confirmed.
               constexpr int kCount = 5;
               const db::Value confirmed = archive::InfoInteger(archive::InfoElement(info, 4, kCount));
               const db::Value settled = package_->GetSettled(confirmed);
               if (!settled.IsNull() && settled.AsInteger() == 1) return kOk;  // confirmed before
               const Variant recipients =
                   Variant::VariantArray({archive::InfoElement(info, 0, kCount)});
               const Variant file = Variant::VariantArray(
                   {"*", info.Elements()[1], "rtf.generic", info.Elements()[2], info.Elements()[3]});
               int32_t document = 0;
               const int32_t res = FileStep("Error during InsertFile : ", [&](db::Session& s) {
                 document = NewFile(s, 0, file);
               });
               if (res != kOk) return res;
               const int32_t sent = InsertEvent(session, registration_.user_id(),
                                                {db::Value(), "sent", document, 0, db::Value(), 0});
               Deliver(session, sent, recipients);
               session.Commit();
               CountMail(recipients);
               return kOk;
             });
}

}  // namespace talvex::directory
