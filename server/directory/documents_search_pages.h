#pragma once
// The pages of one search (the documents object's, and its benchmark's by hand): the
// templates its parameters chose, run as one statement a page, each page after the row the
// last one ended on, so that no page needs every hit and a later page costs what the first
// did. The rows of all pages are each hit once, as the search found them when each page ran.
//
// Start probes once how many documents the text indexes find and how many events the archive
// folders searched hold, each counted up to kProbeCap, and chooses the path
// (documents_search_statements.h): by the candidates' events when they are few (found once, at
// Start, and each page reads them by their keys), by folder when the archive's events are,
// else each source's events in the order of their ids, through the sieve of the documents
// found when they are a small share of the archive. Past the count, the share is told by how
// much of the table the probe read (ProbedDocumentsEstimate).
//
// Threads: one search at a time, on the caller's session.
#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/value.h"
#include "server/directory/documents_search_statements.h"

namespace talvex::db {
class Query;
class Session;
}  // namespace talvex::db

namespace talvex::directory {

// What a search asks for, its values bound as they are.
struct SearchRequest {
  std::vector<std::string_view> templates;  // in the order the search joins them
  int32_t user = 0;                         // the registered user (CURUSER)
  db::DateTime from, until;                 // the event dates' range, the last day whole
  std::string masks;                        // MASKS: a text array of LIKE patterns
  std::string folders;                      // FOLDERS: an integer array
  bool descriptions = false, contents = false, folder_names = false;
};

// The bounds that choose a search's path (documents_search_statements.h); tests make them
// small to take each path on a few documents.
struct SearchLimits {
  int32_t probe_cap = kSearchProbeCap;
  double sieve_share = kSearchSieveShare;
  int64_t sieve_max = kSearchSieveMax;
};

// The documents the text index would find, guessed from the probe's `found` rows, which lay
// on the pages `first` to `last` with at most `widest_gap` between two in a row, in a table of
// `pages` pages: a scan reads the table's pages in their order from its first page (a bitmap
// scan) or from where another scan of it is (a synchronized one), round past the end, so the
// pages it read are one arc and the widest gap, round the end too, is the arc it did not read;
// the rest is as dense as the arc read (a guess: it only chooses how the pages read).
int64_t ProbedDocumentsEstimate(int64_t found, int64_t first, int64_t last, int64_t widest_gap, int64_t pages);

class SearchPages {
 public:
  static constexpr int32_t kPageRows = kSearchPageRows;
  // The count up to which the probe counts: past it a page no longer reads every candidate.
  static constexpr int32_t kProbeCap = kSearchProbeCap;

  explicit SearchPages(SearchLimits limits = {});
  ~SearchPages();

  // Drops the last search, probes and makes this one's page statement on `session` for the
  // packed query. Throws what the database answers (OracleError), ContainsRefused for a query
  // the text rules refuse, std::invalid_argument for a request that makes no statement
  // ("ORA-00900") or no text condition ("ORA-00936").
  void Start(db::Session& session, const SearchRequest& request, std::string_view packed);
  // The next page: `row` for each of its rows (at most kPageRows), the query on that row. True
  // when rows follow it; false ends the search. Throws what the database answers.
  bool Next(const std::function<void(const db::Query&)>& row);
  // Whether a search is under way (started, its last page not yet read).
  bool Active() const { return active_; }
  void Close() { active_ = false; }

  SearchPath Path() const { return path_; }
  // The page statement's text (empty before a search).
  const std::string& Statement() const { return statement_; }

 private:
  SearchPath Probe(db::Session& session, const SearchRequest& request, const std::string& tsquery);

  SearchLimits limits_;
  int64_t sieve_limit_ = 0;  // kSieve: the most documents its sieve may take
  std::unique_ptr<db::Query> query_;
  std::string statement_;
  SearchPath path_ = SearchPath::kWalk;
  bool active_ = false;
  std::string scope_;  // kScope: the archive folders that hold events (SCOPE)
  uint64_t serial_ = 0;  // the search's number in the process
  int page_ = 0;         // pages read
  // The row the last page ended on: its kind, page key and event (before the first page,
  // before all).
  int32_t last_kind_ = INT_MIN, last_key_ = 0, last_event_ = 0;
};

}  // namespace talvex::directory
