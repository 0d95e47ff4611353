#include "server/directory/documents_statements.h"

#include <string>

#include "platform/db/tree_walk.h"

namespace talvex::directory {
namespace {

using db::otDate;
using db::otInteger;
using db::otString;

// A vocabulary's entry by id or code: "get_vocab_..._by_valueid(get_vocab_id('Doc_Kind'), x)".
std::string Vocab(const char* function, const char* vocab, const std::string& value) {
  return std::string(function) + "(get_vocab_id('" + vocab + "'), " + value + ")";
}

// The id of an event kind by name.
std::string EventKind(const char* name) {
  return std::string("documents.get_doceventkind_id$('") + name + "')";
}

// Whether document dt has a file: a child that is not a service row. No document is 0, and
// saying so keeps the planner from taking the many top-level rows (parent 0) for what each
// document has below it, which made it scan the table once a row.
constexpr char kHasAttachment[] =
    "case when exists (select 1 from documents_tree c where c.parent = dt.document_id"
    " and c.parent <> 0 and c.doc_name not in ('*', '::', '/\\', '?')) then 1 else 0 end";

// The walk up from the contacts-tree items that `start` selects, as a client builds its
// filter tree from it: the items of kinds 1 to 5 on the way.
std::string FilterTree(const std::string& start) {
  return db::TreeWalk("clients_tree", "v.ct_item_id, v.parent, v.item_kind, v.display",
                      "parent", "ct_item_id", start) +
         "select distinct on (t.ct_item_id) t.ct_item_id, t.parent, t.item_kind, t.display"
         " from tree t where t.item_kind between 1 and 5"
         " order by t.ct_item_id";
}

// The caller's current events of kind `kind` dated after AFTER_DATE, as `alias`.
std::string OwnCurrentEvents(const char* alias, const std::string& kind) {
  const std::string a(alias);
  return a + ".event_user = :USERCODE and " + a + ".doceventkind_id = " + kind + " and " + a +
         ".history = 0 and " + a + ".event_date > :AFTER_DATE";
}

// A new event's columns (doc_events as the inserts write them).
constexpr char kEventColumns[] =
    "insert into doc_events (previous_event, doceventkind_id, document_id, dockind_id,"
    " docfolder_id, event_user, settled, history) ";

// A new event of kind `kind` after PREVIOUS_EVENT with its document (`document`), kind, the
// folder `folder`, settled and history as given, answering its id.
std::string EventAfter(const char* kind, const std::string& document, const std::string& folder,
                       const std::string& settled, const char* history) {
  return std::string(kEventColumns) + "select p.docevent_id, " + EventKind(kind) + ", " +
         document + ", p.dockind_id, " + folder + ", :EVENT_USER, " + settled + ", " + history +
         " from doc_events p where p.docevent_id = :PREVIOUS_EVENT"
         " returning docevent_id into :DOCEVENT_ID";
}

const db::StatementSet kDocuments("documents", {
    // Users and permission owners. A grouping item (5) counts when a contact lies below it.
    {"QGetUsersLevel",
     "select u.ct_item_id usercode, u.display userdescr,"
     " case u.item_kind when 5 then 0 else 1 end is_user"
     " from clients_tree u where u.parent = :PARENT and (u.item_kind = 3 or u.item_kind = 5"
     " and exists (" +
         db::TreeWalk("clients_tree", "v.ct_item_id, v.item_kind", "ct_item_id", "parent",
                      "v.ct_item_id = u.ct_item_id") +
         "select 1 from tree where tree.item_kind = 3))"
         " order by u.ct_item_id",
     {{"PARENT", otInteger}}},
    // The senders of the caller's current received mail.
    {"QGetInOutUsers",
     "select distinct s.event_user from doc_events e"
     " join doc_events s on s.docevent_id = e.previous_event"
     " where e.event_user = :USERCODE and e.doceventkind_id = :EVENTID and e.history = 0"
     " and e.event_date > :AFTER_DATE and s.event_user is not null",
     {{"USERCODE", otInteger}, {"EVENTID", otInteger}, {"AFTER_DATE", otDate}}},
    // The ids are the server's own integers, bound as one array.
    {"QGetInboundFilter", FilterTree("v.ct_item_id = any(cast(:IDS as integer[]))"),
     {{"IDS", otString}}},
    // The recipients of the caller's current sent mail.
    {"QGetSentFilter",
     FilterTree("v.ct_item_id in (select r.event_user from doc_events r"
                " join doc_events e on e.docevent_id = r.previous_event where " +
                OwnCurrentEvents("e", ":EVENTID") + ")"),
     {{"USERCODE", otInteger}, {"EVENTID", otInteger}, {"AFTER_DATE", otDate}}},

    // Folders: the top folders of the items below PARENT, then the subfolders of a folder.
    {"QGetFolderUsersLevel",
     "select case u.item_kind when 5 then 0 else 1 end kind, u.ct_item_id usercode,"
     " u.display userdescr, documents.get_child_count(f.docfolder_id, u.ct_item_id) children,"
     " f.docfolder_id, documents.get_effective_permissions(1, :USERCODE, 0, f.docfolder_id)"
     " permissions"
     " from clients_tree u join doc_folders_forest f on f.usercode = u.ct_item_id and f.parent = 0"
     " where u.parent = :PARENT and documents.user_can_it(1, 0, f.docfolder_id) = 1"
     " order by u.ct_item_id",
     {{"USERCODE", otInteger}, {"PARENT", otInteger}}},
    {"QGetFoldersLevel",
     "select f.docfolder_id, f.docfolder_name,"
     " documents.get_child_count(f.docfolder_id, f.usercode) children,"
     " documents.get_effective_permissions(1, :USERCODE, 0, f.docfolder_id) permissions"
     " from doc_folders_forest f"
     " where f.parent = :PARENT and documents.user_can_it(1, 0, f.docfolder_id) = 1"
     " order by f.docfolder_id",
     {{"USERCODE", otInteger}, {"PARENT", otInteger}}},
    {"QInsertFolder",
     "insert into doc_folders_forest (parent, docfolder_name, docfolder_name_pack)"
     " values (:PARENT, :DOCFOLDER_NAME, :DOCFOLDER_NAME_PACK)"
     " returning docfolder_id into :DOCFOLDER_ID",
     {{"PARENT", otInteger}, {"DOCFOLDER_NAME", otString}, {"DOCFOLDER_NAME_PACK", otString},
      {"DOCFOLDER_ID", otInteger}}},
    {"QUpdateFolder",
     "update doc_folders_forest set docfolder_name = :DOCFOLDER_NAME,"
     " docfolder_name_pack = :DOCFOLDER_NAME_PACK where docfolder_id = :DOCFOLDER_ID",
     {{"DOCFOLDER_NAME", otString}, {"DOCFOLDER_NAME_PACK", otString},
      {"DOCFOLDER_ID", otInteger}}},

    // Mailboxes and the archive.
    // Every row's document lies in the folder, but for one whose current event elsewhere came
    // later: the folder's bits, for the caller's contact and role and for USERCODE, are
    // computed once (documents.user_can_it(1, 1, de.document_id) = 1 and
    // documents.get_effective_permissions(1, :USERCODE, 1, de.document_id) otherwise).
    {"QGetArchived",
     "with folder as materialized (select u.user_id, u.role_id,"
     " documents.folder_permissions$(1, u.user_id, :DOCFOLDER_ID) user_bits,"
     " documents.folder_permissions$(0, u.role_id, :DOCFOLDER_ID) role_bits,"
     " documents.folder_permissions$(1, :USERCODE, :DOCFOLDER_ID) listed_bits"
     " from (select documents.get_user_id() user_id, documents.get_role_id() role_id) u)"
     " select de.docevent_id, de.document_id, " +
         Vocab("get_vocab_code_by_valueid", "Doc_Kind", "de.dockind_id") + " dockind_id,"
         " case when dt.docformz_id is not null then " +
         Vocab("get_vocab_name_by_valueid", "Doc_Kind",
               "(select fz.dockind_id from documents_tree fz"
               " where fz.document_id = dt.docformz_id)") +
         " else " + Vocab("get_vocab_value_by_valueid", "Doc_Kind", "de.dockind_id") +
         " end dockind, dt.doc_name, dt.doc_descr, " +
         Vocab("get_vocab_value_by_valueid", "Doc_ContentType", "dt.doc_content_type") +
         " doc_content_type, de.event_date,"
         " (select max(m.event_date) from doc_events m where m.previous_event = de.docevent_id"
         " and m.doceventkind_id in (" + EventKind("modified") + ", " + EventKind("renamed") +
         ")) lastedit_date, de.event_user,"
         " documents.document_permissions$(1, :USERCODE, de.document_id, :DOCFOLDER_ID,"
         " f.listed_bits) permissions"
         " from folder f cross join doc_events de"
         " join documents_tree dt on dt.document_id = de.document_id"
         " where de.docfolder_id = :DOCFOLDER_ID and de.history = 0"
         " and de.doceventkind_id <> " + EventKind("deleted") +
         " and documents.user_holds$(1,"
         " documents.document_permissions$(1, f.user_id, de.document_id, :DOCFOLDER_ID, f.user_bits),"
         " documents.document_permissions$(0, f.role_id, de.document_id, :DOCFOLDER_ID, f.role_bits))"
         " = 1"
         " order by de.docevent_id",
     {{"USERCODE", otInteger}, {"DOCFOLDER_ID", otInteger}}},
    // Received mail with the send event before it (sde).
    {"QGetInbound",
     "select de.docevent_id, de.document_id, sde.event_user sent_usercode,"
     " su.display sent_userdescr, sde.event_date sent_date, de.event_date receive_date,"
     " dt.doc_name, dt.doc_descr, " +
         Vocab("get_vocab_value_by_valueid", "Doc_ContentType", "dt.doc_content_type") +
         " doc_content_type, de.settled, " + kHasAttachment + " has_attachment,"
         " sde.settled read_confirm"
         " from doc_events de join documents_tree dt on dt.document_id = de.document_id"
         " left join doc_events sde on sde.docevent_id = de.previous_event"
         " left join clients_tree su on su.ct_item_id = sde.event_user"
         " where " + OwnCurrentEvents("de", EventKind("received")) +
         " order by de.event_date, de.docevent_id",
     {{"USERCODE", otInteger}, {"AFTER_DATE", otDate}}},
    {"QGetSent",
     "select de.docevent_id, de.document_id, de.event_date sent_date, dt.doc_name,"
     " dt.doc_descr, " +
         Vocab("get_vocab_value_by_valueid", "Doc_ContentType", "dt.doc_content_type") +
         " doc_content_type, de.settled, " + kHasAttachment + " has_attachment"
         " from doc_events de join documents_tree dt on dt.document_id = de.document_id"
         " where " + OwnCurrentEvents("de", EventKind("sent")) +
         " order by de.event_date, de.docevent_id",
     {{"USERCODE", otInteger}, {"AFTER_DATE", otDate}}},
    // The recipients of every row of QGetSent at once, by send event.
    {"QGetRecepients",
     "select r.previous_event, r.event_user, u.display from doc_events r"
     " join doc_events de on de.docevent_id = r.previous_event"
     " left join clients_tree u on u.ct_item_id = r.event_user"
     " where r.doceventkind_id = " + EventKind("received") + " and " +
         OwnCurrentEvents("de", EventKind("sent")) + " order by r.previous_event, r.docevent_id",
     {{"USERCODE", otInteger}, {"AFTER_DATE", otDate}}},
    {"QGetDeleted",
     "select de.docevent_id, " +
         Vocab("get_vocab_value_by_valueid", "Doc_Kind", "de.dockind_id") +
         " dockind, dt.doc_name, dt.doc_descr, " +
         Vocab("get_vocab_value_by_valueid", "Doc_ContentType", "dt.doc_content_type") +
         " doc_content_type, de.event_date, " +
         Vocab("get_vocab_name_by_valueid", "Doc_EventKind", "pe.doceventkind_id") +
         " previous_event, get_folders_path(de.docfolder_id) folders_path"
         " from doc_events de join documents_tree dt on dt.document_id = de.document_id"
         " left join doc_events pe on pe.docevent_id = de.previous_event"
         " where de.event_user = :EVENT_USER and de.doceventkind_id = " + EventKind("deleted") +
         " and de.history = 0 and de.settled = 0 order by de.docevent_id",
     {{"EVENT_USER", otInteger}}},

    // The event chain. Every event is the caller's (EVENT_USER).
    {"QInsertEvent",
     std::string(kEventColumns) +
         "values (:PREVIOUS_EVENT, documents.get_doceventkind_id$(:EVENT_NAME), :DOCUMENT_ID, " +
         Vocab("get_vocab_valueid_by_code", "Doc_Kind", ":DOCKIND_ID") +
         ", :DOCFOLDER_ID, :EVENT_USER, :SETTLED, :HISTORY)"
         " returning docevent_id into :DOCEVENT_ID",
     {{"PREVIOUS_EVENT", otInteger}, {"EVENT_NAME", otString}, {"DOCUMENT_ID", otInteger},
      {"DOCKIND_ID", otInteger}, {"DOCFOLDER_ID", otInteger}, {"EVENT_USER", otInteger},
      {"SETTLED", otInteger}, {"HISTORY", otInteger}, {"DOCEVENT_ID", otInteger}}},
    // A copy's first event, in the folder and of the kind of the copy event before it.
    {"QInsertCreateEvent", EventAfter("created", ":DOCUMENT_ID", "p.docfolder_id", "0", "0"),
     {{"DOCUMENT_ID", otInteger}, {"EVENT_USER", otInteger}, {"PREVIOUS_EVENT", otInteger},
      {"DOCEVENT_ID", otInteger}}},
    // Without a document, the previous event's.
    {"QInsertSendEvent",
     EventAfter("sent", "coalesce(:DOCUMENT_ID, p.document_id)", "null", ":SETTLED", "0"),
     {{"DOCUMENT_ID", otInteger}, {"EVENT_USER", otInteger}, {"SETTLED", otInteger},
      {"PREVIOUS_EVENT", otInteger}, {"DOCEVENT_ID", otInteger}}},
    // One received event per contact (3) or other item of kind 4 in the subtrees of the
    // recipients, so that a department sends to everyone below it. The ids are bound as one
    // integer array the server writes from checked integers.
    {"QInsertReceiveEvent",
     db::TreeWalk("clients_tree", "v.ct_item_id, v.item_kind", "ct_item_id", "parent",
                  "v.ct_item_id = any(cast(:IDS as integer[]))") +
         kEventColumns +
         "select s.docevent_id, " + EventKind("received") +
         ", s.document_id, s.dockind_id, null, r.ct_item_id, 0, 0"
         " from doc_events s, (select distinct tree.ct_item_id from tree"
         " where tree.item_kind in (3, 4)) r"
         " where s.docevent_id = :PREVIOUS_EVENT",
     {{"IDS", otString}, {"PREVIOUS_EVENT", otInteger}}},
    {"QInsertMoveEvent", EventAfter("moved", "p.document_id", ":DOCFOLDER_ID", "0", "0"),
     {{"DOCFOLDER_ID", otInteger}, {"EVENT_USER", otInteger}, {"PREVIOUS_EVENT", otInteger},
      {"DOCEVENT_ID", otInteger}}},
    {"QInsertCopyEvent", EventAfter("copied", "p.document_id", ":DOCFOLDER_ID", "0", "1"),
     {{"DOCFOLDER_ID", otInteger}, {"EVENT_USER", otInteger}, {"PREVIOUS_EVENT", otInteger},
      {"DOCEVENT_ID", otInteger}}},
    // The previous event leaves its place to the one that follows it.
    {"QSupersedeEvent", "update doc_events set history = 1 where docevent_id = :PREVIOUS_EVENT",
     {{"PREVIOUS_EVENT", otInteger}}},
    // Only a current deletion is undone: the event before it becomes current again.
    {"QDocUndelete",
     "with undone as (update doc_events set history = 1 where docevent_id = :DOCEVENT_ID"
     " and history = 0 and doceventkind_id = " + EventKind("deleted") +
         " and previous_event is not null returning previous_event)"
         " update doc_events set history = 0"
         " where docevent_id in (select previous_event from undone)",
     {{"DOCEVENT_ID", otInteger}}},
});

}  // namespace

const db::StatementSet& DocumentsStatements() { return kDocuments; }

}  // namespace talvex::directory
