#pragma once
// The documents object's search statements: the set "documents search"
// (documents_search_statements.cc). Six templates, each one SELECT of the search result row
// over one source (the inbox with and without subordinates, the outbox, the deleted documents,
// archive folders with and without subfolders), each reading a page and one row more after the
// row the previous page ended on, in the order of the events' ids; a search runs those its
// parameters ask for as one statement, whose rows come in the order of the kind (one per
// template) and the event. Their values are binds: CURUSER (the registered user), DATEFROM
// and DATEUNTIL (the range, the last day whole), FOLDERS (an integer array) or MASKS (LIKE
// patterns of doc_search_mask), TSQ (the index's tsquery), PAT (the phrases' patterns), ROWS
// (a page and one) and each template's AFTER_... (the event the page starts after); the
// substitutions CONTENS, the text condition (server/fulltext/contains_query.h), and
// ARCHIVE_ORDER are shapes alone. Then the probe that chooses the path, the history and the
// texts that snippets are cut from.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/statement_set.h"

namespace talvex::fulltext {
class ContainsQuery;
}

namespace talvex::directory {

const db::StatementSet& DocumentsSearchStatements();

// The templates in the order a search joins them.
inline constexpr std::array<std::string_view, 6> kSearchTemplates = {
    "shInbox", "shInboxNotSub", "shOutbox", "shDeleted", "shArchive", "shNotSubFold"};

// Templates joined into one page statement (empty for none), with their variables, each once.
struct SearchStatement {
  std::string text;
  std::vector<db::StatementVariable> variables;
};
SearchStatement JoinSearchTemplates(const std::vector<std::string_view>& names);

// How a search reaches its hits, chosen once a search (documents_search_pages.h):
// - kCandidates: from the few documents the text indexes find (and the events in folders whose
//   names match), by their keys; a page reads every hit and sorts them.
// - kScope: the archive folders searched hold few events: those are read by folder, each
//   tested, and sorted; the mailboxes as kWalk.
// - kWalk: each source's events in the order of their ids, each tested, until a page is full.
enum class SearchPath { kCandidates, kScope, kWalk };

// The text condition (CONTENS) of a path: the events of the top-level documents whose packed
// descriptions or contents match, or in folders whose packed names match, as the sources asked
// for; empty when none is. Binds TSQ and PAT.
std::string SearchTextCondition(const fulltext::ContainsQuery& query, bool descriptions,
                                bool contents, bool folder_names, SearchPath path);
// ARCHIVE_SCOPE of the paths: the archive folders' map, or the folders SCOPE lists (kScope).
extern const char kArchiveMapped[];
extern const char kArchiveListed[];

// The text indexes' test over the columns asked for (INDEXED of the probe); empty for none.
// Binds TSQ.
std::string IndexedTextCondition(bool descriptions, bool contents);

}  // namespace talvex::directory
