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

// As an integer, as the column is: compared as a number, doc_events_user would serve the user
// alone.
std::string EventKind(const char* name) {
  return std::string("documents.get_doceventkind_id$('") + name + "')::integer";
}

// The kind's text of the event's document kind, by value id.
constexpr char kKindText[] = "get_vocab_value_by_valueid(get_vocab_id('Doc_Kind'), de.dockind_id)";

// A template: the result row with `folder_path`, `dockind` and `perms` as given, over current
// events in the date range, with `conditions` and the text condition.
std::string Template(const std::string& folder_path, int dockind, const std::string& perms,
                     const std::string& joins, const std::string& conditions) {
  return "select dt.document_id, " + folder_path + " folder_path, dt.doc_descr, " + kKindText +
         " dockind_descr, de.event_date, " + std::to_string(dockind) +
         " dockind, de.docfolder_id, de.docevent_id, " + perms +
         " perms from doc_events de join documents_tree dt on dt.document_id = de.document_id" +
         joins + " where de.history = 0 and de.event_date between :DATEFROM and :DATEUNTIL and " +
         conditions + " and (:CONTENS)\r\n";
}

std::string Mailbox(const char* folder_path, int dockind, const char* kind) {
  return Template(std::string("'") + folder_path + "'", dockind, "255", "",
                  "de.event_user = :CURUSER and de.doceventkind_id = " + EventKind(kind));
}

// The archive: folder paths, the user's permissions, documents the user may see.
std::string Archive(const std::string& joins, const std::string& folders) {
  return Template("get_folders_path(de.docfolder_id)", 2,
                  "documents.get_effective_permissions(1, :CURUSER, 1, dt.document_id)", joins,
                  folders + " and de.doceventkind_id <> " + EventKind("deleted") +
                      " and documents.user_can_it(1, 1, dt.document_id) = 1");
}

// The top-level documents (parent 0) above the documents that match `match`, each matching
// top-level document itself: one walk up the parents from the rows the text index finds, by
// their keys (a function per row would walk each one apart, and hide the rows' count from the
// planner). A loop of parents, or a chain past 100 levels, reaches no top-level document.
std::string TopLevelOfMatches(const std::string& match) {
  return "de.document_id in (with recursive up (document_id, parent, depth) as ("
         "select document_id, parent, 0 from documents_tree where " + match +
         " union all select d.document_id, d.parent, up.depth + 1 from documents_tree d"
         " join up on d.document_id = up.parent where up.parent <> 0 and up.depth < 100)"
         " select document_id from up where parent = 0)";
}

// A text condition as a search puts it: documents (their top-level document) whose packed
// description matches, and events in folders whose packed name matches.
const std::string kDocumentsNeutral = TopLevelOfMatches(
    "packed_codes(doc_descr_pack) @@ cast(:TSQ as tsquery)"
    " and doc_descr_pack ~ (cast(:PAT as text[]))[1]");
constexpr char kFoldersNeutral[] =
    "de.docfolder_id in (select docfolder_id from doc_folders_forest"
    " where packed_codes(docfolder_name_pack) @@ cast(:TSQ as tsquery)"
    " and docfolder_name_pack ~ (cast(:PAT as text[]))[1])";

std::vector<db::StatementVariable> TemplateVariables(std::initializer_list<db::StatementVariable> more) {
  std::vector<db::StatementVariable> vars{{"CURUSER", otInteger}, {"DATEFROM", otDate},
                                          {"DATEUNTIL", otDate},  {"TSQ", otString},
                                          {"PAT", otString},
                                          db::Substitution("CONTENS", {kDocumentsNeutral, kFoldersNeutral})};
  vars.insert(vars.end(), more);
  return vars;
}

const db::StatementSet kStatements("documents search", {
    {"shInbox", Mailbox("Входящие", 5, "received"), TemplateVariables({})},
    {"shInboxNotSub", Mailbox("Входящие", 5, "received"), TemplateVariables({})},
    {"shOutbox", Mailbox("Исходящие", 3, "sent"), TemplateVariables({})},
    {"shDeleted", Mailbox("Удалённые", 1, "deleted"), TemplateVariables({})},
    // The masks of the folders, not of every event: the events are then reached by folder.
    {"shArchive",
     Archive("", "de.docfolder_id in (select docfolder_id from doc_folder_search_mask"
                 " where folder_mask like any (cast(:MASKS as text[])))"),
     TemplateVariables({{"MASKS", otString}})},
    {"shNotSubFold", Archive("", "de.docfolder_id = any (cast(:FOLDERS as integer[]))"),
     TemplateVariables({{"FOLDERS", otString}})},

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
  std::set<std::string> declared;
  for (const std::string_view name : names) {
    const db::StatementDef& entry = kStatements[name];
    statement.text += (statement.text.empty() ? "" : "UNION\r\n") + entry.text;
    for (const db::StatementVariable& v : entry.variables) {
      if (declared.insert(v.name).second) statement.variables.push_back(v);
    }
  }
  return statement;
}

std::string SearchTextCondition(const fulltext::ContainsQuery& query, bool descriptions,
                                bool contents, bool folder_names) {
  // The index's test on any column asked for, then the exact conditions: each implies its
  // column's index test, so the rows are the same as with each column's pair, and the codes
  // of the rows the index found are not made again to test them.
  std::vector<std::string> columns;
  if (descriptions) columns.push_back("doc_descr_pack");
  if (contents) columns.push_back("doc_content_pack");
  std::string indexed, exact;
  for (const std::string& column : columns) {
    indexed += (indexed.empty() ? "" : " or ") + std::string("packed_codes(") + column + ") @@ cast(:TSQ as tsquery)";
    exact += (exact.empty() ? "" : " or ") + query.Condition(column, "PAT");
  }
  std::string condition;
  if (!columns.empty()) condition = TopLevelOfMatches("(" + indexed + ") and (" + exact + ")");
  if (folder_names) {
    condition += (condition.empty() ? "" : " or ") +
                 std::string("de.docfolder_id in (select docfolder_id from doc_folders_forest where"
                             " packed_codes(docfolder_name_pack) @@ cast(:TSQ as tsquery) and ") +
                 query.Condition("docfolder_name_pack", "PAT") + ")";
  }
  return condition;
}

}  // namespace talvex::directory
