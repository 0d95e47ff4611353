#include "server/directory/documents_search_statements.h"

#include "server/fulltext/contains_query.h"

#include <initializer_list>
#include <set>
#include <string>
#include <vector>

namespace talvex::directory {
namespace {

using db::otDate;
using db::otInteger;
using db::otString;

// Once a statement (an initial plan), as an integer, as the column is: compared as a number,
// the user's index would serve the user alone; called a row, it would look the kind up again
// for every event read.
std::string EventKind(const char* name) {
  return std::string("(select documents.get_doceventkind_id$('") + name + "'))::integer";
}

// The kind's text of the event's document kind, by value id.
constexpr char kKindText[] =
    "get_vocab_value_by_valueid((select get_vocab_id('Doc_Kind')), de.dockind_id)";

// A template: the result row with `folder_path`, `dockind` and `perms` as given, over current
// events in the date range, with `conditions` and the text condition, after the event AFTER_...
// (the row the previous page ended on), a page and one row more in the order of the events'
// ids (as `order` writes them, which chooses the index); `with` comes first. The limit is
// written, so that the planner knows how few rows a page reads.
std::string Template(const std::string& folder_path, int dockind, const std::string& perms,
                     const std::string& joins, const std::string& conditions, const char* after,
                     const char* order = "de.docevent_id", const std::string& with = "") {
  return "(" + with + "select dt.document_id, " + folder_path + " folder_path, dt.doc_descr, " + kKindText +
         " dockind_descr, de.event_date, " + std::to_string(dockind) +
         " dockind, de.docfolder_id, de.docevent_id, " + perms +
         " perms from doc_events de join documents_tree dt on dt.document_id = de.document_id" +
         joins + " where de.history = 0 and de.event_date between :DATEFROM and :DATEUNTIL and " +
         conditions + " and " + order + " > :" + after + " and (:CONTENS) order by " + order +
         " limit " + std::to_string(kSearchPageRows + 1) + ")\r\n";
}

// A mailbox: the user's events of a kind, in the order MAILBOX_ORDER writes their ids.
std::string Mailbox(const char* folder_path, int dockind, const char* kind, const char* after) {
  return Template(std::string("'") + folder_path + "'", dockind, "255", "",
                  "de.event_user = :CURUSER and de.doceventkind_id = " + EventKind(kind), after,
                  ":MAILBOX_ORDER");
}

// The archive: the folders the search covers (`masks`, `folders`), with their paths and the
// user's bits, read once a page; for each hit only what its document has of its own.
// ARCHIVE_SCOPE keeps the events of those folders: looked up in their map, or, when they hold
// few events, those of the folders SCOPE lists, read by folder; ARCHIVE_ORDER writes the ids.
std::string Archive(const char* masks, const char* folders) {
  return Template(
      "h.folder_path", 2, "h.perms",
      " cross join s cross join lateral documents.search_hit$(s.folders -> de.docfolder_id::text,"
      " de.document_id, de.docevent_id, :CURUSER) h",
      "de.doceventkind_id <> " + EventKind("deleted") + " and :ARCHIVE_SCOPE and h.visible", "AFTER_ARCHIVE",
      ":ARCHIVE_ORDER",
      std::string("with s as materialized (select documents.search_folders$(") + masks + ", " + folders +
          ", :CURUSER) folders) ");
}

// The top-level documents (parent 0) above the documents that match `match`, each matching
// top-level document itself: one walk up the parents from the rows the text index finds, by
// their keys (a function per row would walk each one apart, and hide the rows' count from the
// planner). A loop of parents, or a chain past 100 levels, reaches no top-level document.
std::string TopLevelOfMatches(const std::string& match) {
  return "(with recursive up (document_id, parent, depth) as ("
         "select document_id, parent, 0 from documents_tree where " + match +
         " union all select d.document_id, d.parent, up.depth + 1 from documents_tree d"
         " join up on d.document_id = up.parent where up.parent <> 0 and up.depth < 100)"
         " select document_id from up where parent = 0)";
}

// The events of the candidates: of the top-level documents `documents`, or in the folders
// `folders` (either may be empty).
std::string EventsOf(const std::string& documents, const std::string& folders) {
  std::string events;
  if (!documents.empty()) events = "select e.docevent_id from doc_events e where e.document_id in " + documents;
  if (!folders.empty()) {
    events += (events.empty() ? "" : " union all ") +
              std::string("select e.docevent_id from doc_events e where e.history = 0 and e.docfolder_id in ") +
              folders;
  }
  return events;
}

// The folders whose packed names match `exact`.
std::string NamedFolders(const std::string& exact) {
  return "(select docfolder_id from doc_folders_forest where packed_codes(docfolder_name_pack)"
         " @@ cast(:TSQ as tsquery) and " + exact + ")";
}

// A hit's own test, row by row: its document's texts, or a file's below it (the document has
// one: a probe of the parent index per row, never a hash of every file (the fence) nor a read
// of every document (a file's parent is above 0: see documents.files_below$)).
std::string RowMatch(const std::string& document, const std::string& file) {
  return "(" + document +
         " or exists (select from documents_tree c where c.parent = dt.document_id"
         " and c.parent > 0 offset 0) and exists (select from documents_tree t"
         " where t.document_id = any (documents.files_below$(dt.document_id)) and (" + file + ")))";
}

}  // namespace

const char kArchiveMapped[] = "s.folders -> de.docfolder_id::text is not null";
const char kOrderByKey[] = "de.docevent_id";
const char kOrderByUser[] = "de.docevent_id + 0";
const char kOrderSorted[] = "de.docevent_id * 1";
const char kArchiveListed[] = "de.docfolder_id = any (cast(:SCOPE as integer[]))";

namespace {

// The text conditions as a search puts them, for the checks: the candidates' events, and
// descriptions and folder names row by row.
const std::string kPattern = "(cast(:PAT as text[]))[1]";
constexpr char kCandidatesCondition[] = "de.docevent_id = any (cast(:CANDIDATES as integer[]))";
const std::string kRowNeutral = RowMatch("dt.doc_descr_pack ~ " + kPattern, "t.doc_descr_pack ~ " + kPattern) +
                                " or de.docfolder_id in " + NamedFolders("docfolder_name_pack ~ " + kPattern);
const std::string kEventsNeutral = EventsOf(
    TopLevelOfMatches("packed_codes(doc_descr_pack) @@ cast(:TSQ as tsquery) and doc_descr_pack ~ " + kPattern),
    NamedFolders("docfolder_name_pack ~ " + kPattern));

std::vector<db::StatementVariable> TemplateVariables(std::initializer_list<db::StatementVariable> more) {
  std::vector<db::StatementVariable> vars{{"CURUSER", otInteger},   {"DATEFROM", otDate},
                                          {"DATEUNTIL", otDate},    {"TSQ", otString},
                                          {"PAT", otString},        {"CANDIDATES", otString},
                                          db::Substitution("CONTENS", {kCandidatesCondition, kRowNeutral})};
  vars.insert(vars.end(), more);
  return vars;
}

std::vector<db::StatementVariable> MailboxVariables(const char* after) {
  return TemplateVariables(
      {db::Substitution(after, {"0"}), db::Substitution("MAILBOX_ORDER", {kOrderByUser, kOrderSorted})});
}

std::vector<db::StatementVariable> ArchiveVariables(const char* folders) {
  return TemplateVariables({{folders, otString},
                            db::Substitution("AFTER_ARCHIVE", {"0"}),
                            {"SCOPE", otString},
                            db::Substitution("ARCHIVE_SCOPE", {kArchiveMapped, kArchiveListed}),
                            db::Substitution("ARCHIVE_ORDER", {kOrderByKey, kOrderSorted})});
}

const db::StatementSet kStatements("documents search", {
    {"shInbox", Mailbox("Входящие", 5, "received", "AFTER_INBOX"), MailboxVariables("AFTER_INBOX")},
    {"shInboxNotSub", Mailbox("Входящие", 5, "received", "AFTER_INBOX"), MailboxVariables("AFTER_INBOX")},
    {"shOutbox", Mailbox("Исходящие", 3, "sent", "AFTER_OUTBOX"), MailboxVariables("AFTER_OUTBOX")},
    {"shDeleted", Mailbox("Удалённые", 1, "deleted", "AFTER_DELETED"), MailboxVariables("AFTER_DELETED")},
    {"shArchive", Archive("cast(:MASKS as text[])", "null"), ArchiveVariables("MASKS")},
    {"shNotSubFold", Archive("null", "cast(:FOLDERS as integer[])"), ArchiveVariables("FOLDERS")},

    // The probe that chooses a search's path (documents_search_pages.h): how many documents
    // the text index finds, how many current events lie in folders whose names match, and how
    // many current events lie in the archive folders searched (with those folders), each
    // counted up to kSearchProbeCap; then, when they are few, the candidates' events (EVENTS).
    {"shProbeDocuments",
     "select count(*) from (select from documents_tree where :INDEXED limit " + std::to_string(kSearchProbeCap) + ") c",
     {db::Substitution("INDEXED", {"packed_codes(doc_descr_pack) @@ cast(:TSQ as tsquery)"}), {"TSQ", otString}}},
    {"shProbeFolderNames",
     "select count(*) from (select from doc_events e where e.history = 0 and e.docfolder_id in"
     " (select docfolder_id from doc_folders_forest where packed_codes(docfolder_name_pack)"
     " @@ cast(:TSQ as tsquery)) limit " + std::to_string(kSearchProbeCap) + ") c",
     {{"TSQ", otString}}},
    {"shProbeScope",
     "select count(*), array_agg(distinct c.docfolder_id) from (select e.docfolder_id"
     " from jsonb_object_keys(documents.search_folders$(cast(:MASKS as text[]),"
     " cast(:FOLDERS as integer[]), :CURUSER)) k join doc_events e on e.docfolder_id = k::integer"
     " where e.history = 0 limit " + std::to_string(kSearchProbeCap) + ") c",
     {{"MASKS", otString}, {"FOLDERS", otString}, {"CURUSER", otInteger}}},
    {"shCandidates", "select coalesce(array_agg(c.docevent_id), '{}') from (:EVENTS) c",
     {db::Substitution("EVENTS", {kEventsNeutral}), {"TSQ", otString}, {"PAT", otString}}},

    // The user's history: drop the same text, then the oldest past 20 (the lowest id of those
    // sharing the oldest date), then add the search. The object commits after it.
    {"qInsertSearchHistory",
     "begin\n"
     "  delete from search_history where usercode = :USERCODE and search_text = :SEARCH_TEXT;\n"
     "  if (select count(*) from search_history where usercode = :USERCODE) > 20 then\n"
     "    delete from search_history where sh_id = (select h.sh_id from search_history h\n"
     "      where h.usercode = :USERCODE order by h.event_date, h.sh_id limit 1);\n"
     "  end if;\n"
     "  insert into search_history (usercode, event_date, search_text, text_code)\n"
     "    values (:USERCODE, localtimestamp, :SEARCH_TEXT, :TEXT_CODE);\n"
     "end;",
     {{"USERCODE", otInteger}, {"SEARCH_TEXT", otString}, {"TEXT_CODE", otString}}},
    {"qGetSearchHistory",
     "select search_text from search_history where usercode = :USERCODE"
     " order by event_date desc, sh_id desc",
     {{"USERCODE", otInteger}}},

    // The texts snippets are cut from: a document's contents with its files', its
    // description, a folder's name.
    {"qGetDocContentForView",
     "with recursive below (document_id, depth) as ("
     " select document_id, 0 from documents_tree where document_id = :DOC_ID"
     " union all select c.document_id, b.depth + 1 from documents_tree c"
     " join below b on c.parent = b.document_id where b.depth < 100)"
     " select t.doc_content_view, t.doc_content_pack from below b"
     " join documents_tree t on t.document_id = b.document_id order by b.depth, t.document_id",
     {{"DOC_ID", otInteger}}},
    {"qGetDocAnnForView",
     "select doc_descr, doc_descr_pack from documents_tree where document_id = :DOC_ID",
     {{"DOC_ID", otInteger}}},
    {"qGetFoldDescrForView",
     "select docfolder_name, docfolder_name_pack from doc_folders_forest"
     " where docfolder_id = :DOCFOLDER_ID",
     {{"DOCFOLDER_ID", otInteger}}},
});

}  // namespace

const db::StatementSet& DocumentsSearchStatements() { return kStatements; }

SearchStatement JoinSearchTemplates(const std::vector<std::string_view>& names) {
  SearchStatement statement;
  if (names.empty()) return statement;
  std::set<std::string> declared;
  for (const std::string_view name : names) {
    const db::StatementDef& entry = kStatements[name];
    statement.text += (statement.text.empty() ? "" : "union all\r\n") + entry.text;
    for (const db::StatementVariable& v : entry.variables) {
      if (declared.insert(v.name).second) statement.variables.push_back(v);
    }
  }
  // Each template's rows differ from another's in the kind and among themselves in the
  // event: nothing to drop, and a page is the first rows in the order of both.
  statement.text = "select * from (\r\n" + statement.text + ") page order by dockind, docevent_id limit " +
                   std::to_string(kSearchPageRows + 1);
  return statement;
}

namespace {

// The packed columns a search reads, as `prefix` names them.
std::vector<std::string> Columns(bool descriptions, bool contents, const std::string& prefix) {
  std::vector<std::string> columns;
  if (descriptions) columns.push_back(prefix + "doc_descr_pack");
  if (contents) columns.push_back(prefix + "doc_content_pack");
  return columns;
}

// The exact conditions over `columns`, any of them.
std::string AnyExact(const fulltext::ContainsQuery& query, const std::vector<std::string>& columns) {
  std::string exact;
  for (const std::string& column : columns) {
    exact += (exact.empty() ? "" : " or ") + query.Condition(column, "PAT");
  }
  return exact;
}

}  // namespace

std::string IndexedTextCondition(bool descriptions, bool contents) {
  std::string indexed;
  for (const std::string& column : Columns(descriptions, contents, "")) {
    indexed += (indexed.empty() ? "" : " or ") + std::string("packed_codes(") + column + ") @@ cast(:TSQ as tsquery)";
  }
  return indexed.empty() ? indexed : "(" + indexed + ")";
}

std::string SearchTextCondition(const fulltext::ContainsQuery& query, bool descriptions,
                                bool contents, bool folder_names, SearchPath path) {
  if (!descriptions && !contents && !folder_names) return {};
  if (path == SearchPath::kCandidates) return kCandidatesCondition;
  std::string condition;
  if (descriptions || contents) {
    condition = RowMatch("(" + AnyExact(query, Columns(descriptions, contents, "dt.")) + ")",
                         AnyExact(query, Columns(descriptions, contents, "t.")));
  }
  if (folder_names) {
    condition += (condition.empty() ? "" : " or ") + std::string("de.docfolder_id in ") +
                 NamedFolders(query.Condition("docfolder_name_pack", "PAT"));
  }
  return condition;
}

std::string CandidateEvents(const fulltext::ContainsQuery& query, bool descriptions, bool contents,
                            bool folder_names) {
  // The index's test on any column asked for, then the exact conditions: each implies its
  // column's index test, so the rows are the same as with each column's pair, and the codes
  // of the rows the index found are not made again to test them.
  const std::string exact = AnyExact(query, Columns(descriptions, contents, ""));
  return EventsOf(exact.empty() ? std::string()
                                : TopLevelOfMatches(IndexedTextCondition(descriptions, contents) + " and (" + exact + ")"),
                  folder_names ? NamedFolders(query.Condition("docfolder_name_pack", "PAT")) : std::string());
}

}  // namespace talvex::directory
