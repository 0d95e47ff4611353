#pragma once
// The documents object's search statements: the set "documents search"
// (documents_search_statements.cc). Six templates, each one SELECT of the search result row
// and its page key over one source (the inbox with and without subordinates, the outbox, the
// deleted documents, archive folders with and without subfolders), each reading a page and one
// row more after the row the previous page ended on, in the order of the page key and the
// event (a mailbox's key is its event; an archive row's the event it was found at); a search
// runs those its parameters ask for as one statement, whose rows come in the order of the
// kind (one per template), the page key and the event. Their values are binds: CURUSER (the
// registered user), DATEFROM and DATEUNTIL (the range, the last day whole), FOLDERS (an
// integer array) or MASKS (LIKE patterns of doc_search_mask), TSQ (the index's tsquery), PAT
// (the phrases' patterns), CANDIDATES (the candidates' events), SIEVE (the top-level documents
// the text indexes find) and SCOPE (the archive folders read by folder). Text are the
// substitutions CONTENS (the text condition's shape, server/fulltext/contains_query.h),
// MAILBOX_ORDER, MAILBOX_SOURCE, ARCHIVE_SOURCE, ARCHIVE_ORDER, ARCHIVE_VISIBLE and each
// template's AFTER_... (the event the page starts after, and the archive's AFTER_ARCHIVE_KEY,
// numbers the server read: so each page is planned with its own values, never by a prepared
// statement's generic plan, which knows neither the dates nor the user and would read a
// mailbox through the events' key). Then the probe that chooses the path, the history and the
// texts that snippets are cut from.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/statement_set.h"

namespace talvex::fulltext {
class ContainsQuery;
}

namespace talvex::directory {

const db::StatementSet& DocumentsSearchStatements();

// The rows of a page, and the count up to which the probe counts candidates and events (CAP).
inline constexpr int32_t kSearchPageRows = 41;
inline constexpr int32_t kSearchProbeCap = 5000;
// Past the probe's count, the documents the text indexes find are taken as a sieve (kSieve)
// while they are fewer than kSearchSieveShare of the archive's documents and than
// kSearchSieveMax: a walk's page reads about 41 / that share events of each source, each
// tested by its texts (a few hundred at 3 %), while the sieve costs a read of each of them
// once a search (a bound on its time and on the array each page carries).
inline constexpr double kSearchSieveShare = 0.03;
inline constexpr int64_t kSearchSieveMax = 40000;

// The templates in the order a search joins them.
inline constexpr std::array<std::string_view, 6> kSearchTemplates = {
    "shInbox", "shInboxNotSub", "shOutbox", "shDeleted", "shArchive", "shNotSubFold"};

// The kind of a template's rows (the archive's is written in its rows): a page's rows come in
// the order of their kinds.
constexpr int32_t SearchTemplateKind(std::string_view name) {
  if (name == "shDeleted") return 1;
  if (name == "shArchive" || name == "shNotSubFold") return 2;
  if (name == "shOutbox") return 3;
  return 5;  // the inboxes
}

// Templates joined into one page statement (empty for none), with their variables, each once.
struct SearchStatement {
  std::string text;
  std::vector<db::StatementVariable> variables;
};
SearchStatement JoinSearchTemplates(const std::vector<std::string_view>& names);

// How a search reaches its hits, chosen once a search (documents_search_pages.h):
// - kCandidates: from the few documents the text indexes find (and the events in folders whose
//   names match), their events found once; the archive's page reads them through the events'
//   key in their order until it is full (a mailbox's reads each and sorts them).
// - kScope: the archive folders searched hold few events: those are read by folder, each
//   tested, and sorted; the mailboxes as kWalk.
// - kWalk: each source's events in the order of their ids until a page is full: a mailbox's
//   each tested; of the archive only those of the folders the user may see (ARCHIVE_VISIBLE).
// - kSieve: as kWalk, but the top-level documents the text indexes find (with those of the
//   events in folders whose names match) are found once, at the start, and a page passes
//   every event of another document at the cost of a look-up in them (SIEVE): for hits too
//   many to read every one on each page and too rare among the events to test each.
enum class SearchPath { kCandidates, kScope, kWalk, kSieve };

// The text condition (CONTENS) of a path: kCandidates, the events CANDIDATES lists (an integer
// array); otherwise each event's own test: its top-level document's packed description or
// contents, or a file's below it, match, or its folder's packed name does, as the sources
// asked for (kSieve: of the events the sources' sieve let through). Empty when none is. Binds
// PAT and TSQ.
std::string SearchTextCondition(const fulltext::ContainsQuery& query, bool descriptions,
                                bool contents, bool folder_names, SearchPath path);
// The candidates' events (EVENTS of shCandidates): of the top-level documents whose texts the
// index and the exact conditions find, and in the folders whose names match. Binds TSQ and PAT.
std::string CandidateEvents(const fulltext::ContainsQuery& query, bool descriptions, bool contents,
                            bool folder_names);
// The sieve's documents (DOCUMENTS of shSieve): the top-level documents above those whose texts
// the index finds (the first `limit` of those), and those of the events in folders whose names
// match; a document as often as it is found. Binds TSQ and PAT.
std::string SieveDocuments(const fulltext::ContainsQuery& query, bool descriptions, bool contents,
                           bool folder_names, int64_t limit);
// The archive's events as the paths read them. ARCHIVE_SOURCE: every event, the candidates'
// (CANDIDATES), those of the folders SCOPE lists (kScope), or those of the sieve's documents
// (SIEVE). ARCHIVE_ORDER, how their ids are read: through the events' key (the candidates' as
// its index's look-ups, in its order), or found otherwise and sorted (no index offers that
// expression: kScope). ARCHIVE_VISIBLE ("true" or "false"): whether a page reads only the events of
// the folders the user may see (with the hits elsewhere that those folders' events or the
// user's own modifiers lead to), or those of every folder covered.
extern const char kArchiveEvery[];
extern const char kArchiveCandidates[];
extern const char kArchiveListed[];
extern const char kArchiveSieve[];
extern const char kArchiveByKey[];
extern const char kArchiveSorted[];
// The mailbox's events' ids as MAILBOX_ORDER writes them: through doc_events_user_event
// (whose expression this is), or found otherwise and sorted. Read in the order of an index with
// a few rows to find, a page would pass every event when they are not there.
extern const char kMailboxByIndex[];
// The mailbox's events as MAILBOX_SOURCE chooses them: every one, or those of the sieve's
// documents (SIEVE).
extern const char kMailboxEvery[];
extern const char kMailboxSieve[];
extern const char kMailboxSorted[];

// The text indexes' test over the columns asked for (INDEXED of the probe); empty for none.
// Binds TSQ.
std::string IndexedTextCondition(bool descriptions, bool contents);

}  // namespace talvex::directory
