#include "server/directory/documents_search_statements.h"

#include "server/fulltext/contains_query.h"

#include <algorithm>
#include <initializer_list>
#include <set>
#include <string>
#include <string_view>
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

// A page and one row more: the row after the page tells whether pages follow.
const std::string kPageLimit = std::to_string(kSearchPageRows + 1);

// The kind's text of the event's document kind, by value id.
constexpr char kKindText[] =
    "get_vocab_value_by_valueid((select get_vocab_id('Doc_Kind')), de.dockind_id)";

// A mailbox: the user's events of a kind over current events in the date range, with the
// text condition, after the event AFTER_... (the row the previous page ended on), a page and
// one row more in the order of their ids as MAILBOX_ORDER writes them (which chooses the
// index). The limit is written, so that the planner knows how few rows a page reads.
std::string Mailbox(const char* folder_path, int dockind, const char* kind, const char* after) {
  return std::string("(select dt.document_id, '") + folder_path + "' folder_path, dt.doc_descr, " + kKindText +
         " dockind_descr, de.event_date, " + std::to_string(dockind) +
         " dockind, de.docfolder_id, de.docevent_id, 255 perms, de.docevent_id page_key"
         " from doc_events de join documents_tree dt on dt.document_id = de.document_id"
         " where de.history = 0 and de.event_date between :DATEFROM and :DATEUNTIL and de.event_user = :CURUSER"
         " and de.doceventkind_id = " + EventKind(kind) + " and :MAILBOX_ORDER > :" + after +
         " and :MAILBOX_SOURCE and (:CONTENS) order by :MAILBOX_ORDER limit " + kPageLimit + ")\r\n";
}

// The archive folder `folder` as a search sees it (documents.search_folder$) under `alias`:
// a lateral subquery keyed by the folder alone, which the planner memoizes, so that each
// folder a page meets is walked once, not once per hit.
std::string FolderOf(const std::string& folder, const char* masks, const char* folders, const char* alias) {
  return " cross join lateral (select * from documents.search_folder$(" + folder + ", " + masks + ", " + folders +
         ", :CURUSER) offset 0) " + alias;
}

// The archive: the events of the folders the search covers (`masks`, `folders`), each
// folder's path, cover and bits computed once a page (FolderOf); a hit's bits are those of the
// folder its document lies in (its home, `hf`) with the document's own modifiers. Its
// document's texts are read last, fenced, for the events the other tests kept.
// ARCHIVE_SOURCE chooses the events read (every event, the candidates', or those of the
// folders SCOPE lists), ARCHIVE_ORDER how their ids are read (in the order of the events' key,
// or found otherwise and sorted).
// Without ARCHIVE_VISIBLE each event of a folder covered is read and tested. With it only the
// events of the folders the user may see are (the others cost a read of the event and a
// look-up of its folder): a hit elsewhere is either one whose home is such a folder (a
// document copied there from a folder the user may not see), found at its home's event, or
// one that its document's own modifiers let the user see, found through the user's and the
// role's modifiers. A row's page key is the event it was found at: its own, or its home's.
std::string Archive(const char* masks, const char* folders) {
  auto row = [](const char* page_key) {
    return std::string("select dt.document_id, de.folder_path, dt.doc_descr, ") + kKindText +
           " dockind_descr, de.event_date, 2 dockind, de.docfolder_id, de.docevent_id, b.perms perms, " + page_key +
           " page_key";
  };
  const std::string home = " cross join lateral documents.search_home$(de.document_id) h" +
                           FolderOf("h.folder", masks, folders, "hf");
  const std::string document =
      " cross join lateral (select dt.document_id, dt.doc_descr from documents_tree dt"
      " where dt.document_id = de.document_id and (:CONTENS) offset 0) dt"
      " cross join lateral documents.search_document_bits$(dt.document_id, hf.contact, hf.role, :CURUSER,"
      " hf.user_bits, hf.role_bits, hf.listed_bits) b";
  const std::string tested = " and de.event_date between :DATEFROM and :DATEUNTIL and de.doceventkind_id <> " +
                             EventKind("deleted") + " and b.visible";
  const std::string walked =
      "(" + row("w.docevent_id") + " from doc_events w" + FolderOf("w.docfolder_id", masks, folders, "wf") +
      " cross join lateral documents.search_home$(w.document_id) h" + FolderOf("h.folder", masks, folders, "hf") +
      " cross join lateral (select w.*, wf.folder_path where wf.searched"
      " union all select e.*, ef.folder_path from doc_events e" + FolderOf("e.docfolder_id", masks, folders, "ef") +
      " where :ARCHIVE_VISIBLE and h.events > 1 and h.event = w.docevent_id and e.document_id = w.document_id"
      " and e.history = 0 and e.docevent_id < w.docevent_id and ef.searched and not ef.visible) de" + document +
      " where w.history = 0 and w.docfolder_id is not null and :ARCHIVE_SOURCE"
      " and (:ARCHIVE_VISIBLE and wf.visible or not :ARCHIVE_VISIBLE and wf.searched)" + tested +
      " and :ARCHIVE_ORDER >= :AFTER_ARCHIVE_KEY and (:ARCHIVE_ORDER, de.docevent_id) > (:AFTER_ARCHIVE_KEY, :AFTER_ARCHIVE)"
      " order by :ARCHIVE_ORDER, de.docevent_id limit " + kPageLimit + ")";
  const std::string own =
      "(" + row("de.docevent_id") + " from (select e.*, ef.folder_path from doc_events e" +
      FolderOf("e.docfolder_id", masks, folders, "ef") +
      " where :ARCHIVE_VISIBLE and e.document_id in (select p.document_id from doc_permissions p"
      " where p.document_id is not null and p.docfolder_id is null and p.allow & 1 = 1"
      " and (p.ct_item_id = (select documents.get_user_id())::integer and p.userrole_id is null"
      " or p.userrole_id = (select documents.get_role_id())::integer and p.ct_item_id is null))"
      " and e.history = 0 and ef.searched and not ef.visible) de" + home + document +
      " where not hf.visible" + tested + " and (de.docevent_id, de.docevent_id) > (:AFTER_ARCHIVE_KEY, :AFTER_ARCHIVE)"
      " order by de.docevent_id limit " + kPageLimit + ")";
  return "(select * from (" + walked + " union all " + own + ") a order by page_key, docevent_id limit " +
         kPageLimit + ")\r\n";
}

// The top-level documents (parent 0) above the documents that match `match`, each matching
// top-level document itself: one walk up the parents from the rows the text index finds, by
// their keys (a function per row would walk each one apart, and hide the rows' count from the
// planner). A loop of parents, or a chain past 100 levels, reaches no top-level document.
std::string TopLevelOf(const std::string& rows) {
  return "(with recursive up (document_id, parent, depth) as ("
         "select document_id, parent, 0 from (" + rows + ") r"
         " union all select d.document_id, d.parent, up.depth + 1 from documents_tree d"
         " join up on d.document_id = up.parent where up.parent <> 0 and up.depth < 100)"
         " select document_id from up where parent = 0)";
}
std::string TopLevelOfMatches(const std::string& match) {
  return TopLevelOf("select document_id, parent from documents_tree where " + match);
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

// The sieve's documents: the top-level documents `documents` and those of the current events
// in the folders `folders` (either may be empty).
std::string SieveOf(const std::string& documents, const std::string& folders) {
  std::string sieve = documents;
  if (!folders.empty()) {
    sieve += (sieve.empty() ? "" : " union all ") +
             std::string("(select e.document_id from doc_events e where e.history = 0 and e.docfolder_id in ") +
             folders + ")";
  }
  return sieve;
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

const char kArchiveEvery[] = "true";
const char kArchiveCandidates[] = "w.docevent_id = any (cast(:CANDIDATES as integer[]))";
const char kArchiveListed[] = "w.docfolder_id = any (cast(:SCOPE as integer[]))";
// The sieve's test: its array, a constant of the page's text, is hashed once a page. Wrapped,
// so that the planner guesses its share rather than estimate each of its thousands of elements
// in planning every page (as a semi-join, the planner took them for few and read the events by
// them).
const char kArchiveSieve[] = "coalesce(w.document_id = any (cast(:SIEVE as integer[])), false)";
const char kMailboxEvery[] = "true";
const char kMailboxSieve[] = "coalesce(de.document_id = any (cast(:SIEVE as integer[])), false)";
const char kArchiveByKey[] = "w.docevent_id";
const char kArchiveSorted[] = "w.docevent_id * 1";
const char kMailboxByIndex[] = "de.docevent_id + 0";
const char kMailboxSorted[] = "de.docevent_id * 1";

namespace {

// The text conditions as a search puts them, for the checks: the candidates' events, and
// descriptions and folder names row by row.
const std::string kPattern = "(cast(:PAT as text[]))[1]";
constexpr char kCandidatesCondition[] = "de.docevent_id = any (cast(:CANDIDATES as integer[]))";
const std::string kRowNeutral = RowMatch("dt.doc_descr_pack ~ " + kPattern, "t.doc_descr_pack ~ " + kPattern) +
                                " or de.docfolder_id in " + NamedFolders("docfolder_name_pack ~ " + kPattern);
const std::string kEventsNeutral = EventsOf(
    TopLevelOfMatches("doc_descr_codes @@ cast(:TSQ as tsquery) and doc_descr_pack ~ " + kPattern),
    NamedFolders("docfolder_name_pack ~ " + kPattern));
const std::string kSieveNeutral = SieveOf(TopLevelOfMatches("doc_descr_codes @@ cast(:TSQ as tsquery)"),
                                          NamedFolders("docfolder_name_pack ~ " + kPattern));

std::vector<db::StatementVariable> TemplateVariables(std::initializer_list<db::StatementVariable> more) {
  std::vector<db::StatementVariable> vars{{"CURUSER", otInteger},   {"DATEFROM", otDate},
                                          {"DATEUNTIL", otDate},    {"TSQ", otString},
                                          {"PAT", otString},        {"CANDIDATES", otString},
                                          {"SIEVE", otString},
                                          db::Substitution("CONTENS", {kCandidatesCondition, kRowNeutral})};
  vars.insert(vars.end(), more);
  return vars;
}

std::vector<db::StatementVariable> MailboxVariables(const char* after) {
  return TemplateVariables(
      {db::Substitution(after, {"0"}), db::Substitution("MAILBOX_ORDER", {kMailboxByIndex, kMailboxSorted}),
       db::Substitution("MAILBOX_SOURCE", {kMailboxEvery, kMailboxSieve})});
}

std::vector<db::StatementVariable> ArchiveVariables(const char* folders) {
  return TemplateVariables({{folders, otString},
                            db::Substitution("AFTER_ARCHIVE_KEY", {"0"}),
                            db::Substitution("AFTER_ARCHIVE", {"0"}),
                            {"SCOPE", otString},
                            db::Substitution("ARCHIVE_SOURCE",
                                             {kArchiveEvery, kArchiveCandidates, kArchiveListed, kArchiveSieve}),
                            db::Substitution("ARCHIVE_ORDER", {kArchiveByKey, kArchiveSorted}),
                            db::Substitution("ARCHIVE_VISIBLE", {"true", "false"})});
}

// The probes' CAP as their neutral text.
const std::string kProbeCapText = std::to_string(kSearchProbeCap);

const db::StatementSet kStatements("documents search", {
    {"shInbox", Mailbox("Входящие", SearchTemplateKind("shInbox"), "received", "AFTER_INBOX"),
     MailboxVariables("AFTER_INBOX")},
    {"shInboxNotSub", Mailbox("Входящие", SearchTemplateKind("shInboxNotSub"), "received", "AFTER_INBOX"),
     MailboxVariables("AFTER_INBOX")},
    {"shOutbox", Mailbox("Исходящие", SearchTemplateKind("shOutbox"), "sent", "AFTER_OUTBOX"),
     MailboxVariables("AFTER_OUTBOX")},
    {"shDeleted", Mailbox("Удалённые", SearchTemplateKind("shDeleted"), "deleted", "AFTER_DELETED"),
     MailboxVariables("AFTER_DELETED")},
    {"shArchive", Archive("cast(:MASKS as text[])", "null"), ArchiveVariables("MASKS")},
    {"shNotSubFold", Archive("null", "cast(:FOLDERS as integer[])"), ArchiveVariables("FOLDERS")},

    // The probe that chooses a search's path (documents_search_pages.h): how many documents
    // the text index finds (with the first and last of the table's pages it read them from
    // and the widest gap between two of those pages), how many
    // current events lie in folders whose names match, and how many current events lie in the
    // archive folders searched (with those folders), each counted up to CAP (a number of the
    // server's: kSearchProbeCap); the archive's documents and pages as the statistics count
    // them; then, when they are few, the candidates' events (EVENTS), or the sieve's documents
    // (DOCUMENTS).
    {"shDocumentsEstimate",
     "select greatest(reltuples, 0)::bigint, greatest(relpages, 1)::bigint from pg_class"
     " where oid = 'documents_tree'::regclass"},
    {"shProbeDocuments",
     "select count(*), coalesce(min(g.page), 0), coalesce(max(g.page), 0), coalesce(max(g.gap), 0) from ("
     "select c.page, lead(c.page) over (order by c.page) - c.page gap from ("
     "select (ctid::text::point)[0]::bigint page from documents_tree where :INDEXED limit :CAP) c) g",
     {db::Substitution("INDEXED", {"doc_descr_codes @@ cast(:TSQ as tsquery)"}), {"TSQ", otString},
      db::Substitution("CAP", {kProbeCapText})}},
    {"shProbeFolderNames",
     "select count(*) from (select from doc_events e where e.history = 0 and e.docfolder_id in"
     " (select docfolder_id from doc_folders_forest where packed_codes(docfolder_name_pack)"
     " @@ cast(:TSQ as tsquery)) limit :CAP) c",
     {{"TSQ", otString}, db::Substitution("CAP", {kProbeCapText})}},
    {"shProbeScope",
     "select count(*), array_agg(distinct c.docfolder_id) from (select e.docfolder_id"
     " from doc_folder_search_mask m join doc_events e on e.docfolder_id = m.docfolder_id"
     " where e.history = 0 and (m.folder_mask like any (cast(:MASKS as text[]))"
     " or m.docfolder_id = any (cast(:FOLDERS as integer[]))) limit :CAP) c",
     {{"MASKS", otString}, {"FOLDERS", otString}, db::Substitution("CAP", {kProbeCapText})}},
    {"shCandidates", "select coalesce(array_agg(c.docevent_id), '{}') from (:EVENTS) c",
     {db::Substitution("EVENTS", {kEventsNeutral}), {"TSQ", otString}, {"PAT", otString}}},
    {"shSieve", "select count(*), coalesce(array_agg(distinct s.document_id), '{}') from (:DOCUMENTS) s",
     {db::Substitution("DOCUMENTS", {kSieveNeutral}), {"TSQ", otString}, {"PAT", otString}}},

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
  // Each template's rows differ from another's in the kind and among themselves in the page
  // key and the event: nothing to drop, and a page is the first rows in the order of all three.
  // The templates run in the order of their kinds, each for the rows that those before it
  // left to the page (a limit of none reads nothing): a page that the first kind fills reads
  // no other.
  std::vector<std::string_view> ordered(names);
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](std::string_view a, std::string_view b) { return SearchTemplateKind(a) < SearchTemplateKind(b); });
  std::set<std::string> declared;
  std::string with, taken, joined;
  for (std::size_t k = 0; k < ordered.size(); ++k) {
    const db::StatementDef& entry = kStatements[ordered[k]];
    const std::string name = "k" + std::to_string(k);
    with += (with.empty() ? "with " : ",\r\n") + name + " as (select * from " + entry.text + " t" +
            (taken.empty() ? "" : " limit greatest(0, " + kPageLimit + " - (select count(*) from (" + taken + ") d))") +
            ")";
    taken += (taken.empty() ? "" : " union all ") + std::string("select from ") + name;
    joined += (joined.empty() ? "" : " union all ") + std::string("select * from ") + name;
    for (const db::StatementVariable& v : entry.variables) {
      if (declared.insert(v.name).second) statement.variables.push_back(v);
    }
  }
  statement.text = with + "\r\nselect * from (" + joined + ") page order by dockind, page_key, docevent_id limit " +
                   kPageLimit;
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

// The stored codes the text indexes read, one column for each of Columns'.
std::vector<std::string> CodeColumns(bool descriptions, bool contents) {
  std::vector<std::string> columns;
  if (descriptions) columns.push_back("doc_descr_codes");
  if (contents) columns.push_back("doc_content_codes");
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
  for (const std::string& column : CodeColumns(descriptions, contents)) {
    indexed += (indexed.empty() ? "" : " or ") + column + " @@ cast(:TSQ as tsquery)";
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

std::string SieveDocuments(const fulltext::ContainsQuery& query, bool descriptions, bool contents,
                           bool folder_names, int64_t limit) {
  // The index's test alone: the rows' own tests on each page decide, for the few that pass.
  const std::string indexed = IndexedTextCondition(descriptions, contents);
  return SieveOf(indexed.empty() ? std::string()
                                 : TopLevelOf("select document_id, parent from documents_tree where " + indexed +
                                              " limit " + std::to_string(limit)),
                 folder_names ? NamedFolders(query.Condition("docfolder_name_pack", "PAT")) : std::string());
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
