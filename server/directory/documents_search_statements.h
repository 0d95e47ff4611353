#pragma once
// The documents object's search statements: the set "documents search"
// (documents_search_statements.cc). Six templates, each one SELECT of the search result row
// over one source (the inbox with and without subordinates, the outbox, the deleted documents,
// archive folders with and without subfolders); a search runs those its parameters ask for as
// one UNION. Their values are binds: CURUSER (the registered user), DATEFROM and DATEUNTIL (the
// range, the last day whole), FOLDERS (an integer array) or MASKS (LIKE patterns of
// doc_search_mask), TSQ (the index's tsquery) and PAT (the phrases' patterns); the
// substitution CONTENS is the text condition (server/fulltext/contains_query.h), whose shape
// alone is SQL. Then the history and the texts that snippets are cut from.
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

// Templates joined by UNION (empty for none), with their variables, each once.
struct SearchStatement {
  std::string text;
  std::vector<db::StatementVariable> variables;
};
SearchStatement JoinSearchTemplates(const std::vector<std::string_view>& names);

// The text condition (CONTENS): the top-level documents whose packed descriptions or contents
// match, or the events in folders whose packed names match, as the sources asked for; empty
// when none is. Binds TSQ and PAT.
std::string SearchTextCondition(const fulltext::ContainsQuery& query, bool descriptions,
                                bool contents, bool folder_names);

}  // namespace talvex::directory
