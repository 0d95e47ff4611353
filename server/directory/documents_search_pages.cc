#include "server/directory/documents_search_pages.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>

#include "platform/db/query.h"
#include "platform/db/session.h"
#include "server/fulltext/contains_query.h"

namespace talvex::directory {
namespace {

// Each template's kind (its rows' order among the templates'), the variable of the event its
// page starts after and, where its page key is not the event, the variable of that key.
struct Source {
  int32_t kind;
  const char* after;
  const char* after_key;
};
constexpr Source kSources[] = {{SearchTemplateKind("shInbox"), "AFTER_INBOX", nullptr},
                               {SearchTemplateKind("shOutbox"), "AFTER_OUTBOX", nullptr},
                               {SearchTemplateKind("shDeleted"), "AFTER_DELETED", nullptr},
                               {SearchTemplateKind("shArchive"), "AFTER_ARCHIVE", "AFTER_ARCHIVE_KEY"}};

constexpr int kKindColumn = 5;
constexpr int kEventColumn = 7;
constexpr int kPageKeyColumn = 9;

bool HasArchive(const std::vector<std::string_view>& templates) {
  return std::any_of(templates.begin(), templates.end(),
                     [](std::string_view t) { return t == "shArchive" || t == "shNotSubFold"; });
}

// A probe: the entry run with `bind`'s values; its one row. Its text is the search's own: the
// access layer prepares a text that runs again, and a generic plan of a probe knows neither the
// words nor the cap (a count of a common word became a scan of every document).
void RunProbe(db::Query& q, uint64_t search, std::string_view entry, const std::function<void(db::Query&)>& bind) {
  DocumentsSearchStatements().Define(q, entry);
  q.SetSQL("/* search " + std::to_string(search) + " */ " + q.SQL());
  bind(q);
  q.Execute();
}

int64_t Count(db::Session& session, uint64_t search, std::string_view entry,
              const std::function<void(db::Query&)>& bind) {
  db::Query q(&session);
  RunProbe(q, search, entry, bind);
  return q.Field(0).AsInteger();
}

}  // namespace

int64_t ProbedDocumentsEstimate(int64_t found, int64_t first, int64_t last, int64_t widest_gap, int64_t pages) {
  const int64_t table = std::max(pages, last + 1);  // the statistics may be behind
  const int64_t unread = std::max(widest_gap, first + table - last) - 1;
  return found * table / std::max<int64_t>(table - unread, 1);
}

SearchPages::SearchPages(SearchLimits limits) : limits_(limits) {}
SearchPages::~SearchPages() = default;

SearchPath SearchPages::Probe(db::Session& session, const SearchRequest& request, const std::string& tsquery) {
  const std::string cap = std::to_string(limits_.probe_cap);
  int64_t candidates = 0, first_page = 0, last_page = 0, widest_gap = 0;
  if (request.descriptions || request.contents) {
    db::Query documents(&session);
    RunProbe(documents, serial_, "shProbeDocuments", [&](db::Query& q) {
      q.SetVariable("INDEXED", IndexedTextCondition(request.descriptions, request.contents));
      q.SetVariable("TSQ", tsquery);
      q.SetVariable("CAP", cap);
    });
    candidates = documents.Field(0).AsInteger();
    first_page = documents.Field(1).AsInteger();
    last_page = documents.Field(2).AsInteger();
    widest_gap = documents.Field(3).AsInteger();
  }
  const int64_t found = candidates;
  if (request.folder_names && candidates < limits_.probe_cap) {
    candidates += Count(session, serial_, "shProbeFolderNames", [&](db::Query& q) {
      q.SetVariable("TSQ", tsquery);
      q.SetVariable("CAP", cap);
    });
  }
  if (candidates < limits_.probe_cap) return SearchPath::kCandidates;
  db::Query table(&session);
  RunProbe(table, serial_, "shDocumentsEstimate", [](db::Query&) {});
  const int64_t documents = table.Field(0).AsInteger(), pages = table.Field(1).AsInteger();
  const int64_t estimate = found >= limits_.probe_cap
                               ? ProbedDocumentsEstimate(found, first_page, last_page, widest_gap, pages)
                               : candidates;
  sieve_limit_ = std::min<int64_t>(limits_.sieve_max, static_cast<int64_t>(documents * limits_.sieve_share));
  const SearchPath past_candidates = estimate < sieve_limit_ ? SearchPath::kSieve : SearchPath::kWalk;
  if (!HasArchive(request.templates)) return past_candidates;
  db::Query scope(&session);
  RunProbe(scope, serial_, "shProbeScope", [&](db::Query& q) {
    q.SetVariable("MASKS", request.masks);
    q.SetVariable("FOLDERS", request.folders);
    q.SetVariable("CAP", cap);
  });
  if (scope.Field(0).AsInteger() >= limits_.probe_cap) return past_candidates;
  scope_ = scope.FieldIsNull(1) ? std::string("{}") : scope.Field(1).AsString();
  return SearchPath::kScope;
}

void SearchPages::Start(db::Session& session, const SearchRequest& request, std::string_view packed) {
  static std::atomic<uint64_t> searches{0};
  serial_ = ++searches;
  page_ = 0;
  active_ = false;
  last_kind_ = INT_MIN;
  last_event_ = 0;
  last_key_ = 0;
  scope_ = "{}";
  const SearchStatement joined = JoinSearchTemplates(request.templates);
  statement_ = joined.text;
  if (!query_) query_ = std::make_unique<db::Query>();
  query_->Close();
  query_->SetSession(&session);
  query_->DeleteVariables();
  query_->SetSQL(statement_);
  if (statement_.empty()) throw std::invalid_argument("ORA-00900: invalid SQL statement");
  const fulltext::ContainsQuery query(packed);
  for (const db::StatementVariable& v : joined.variables) query_->DeclareVariable(v.name, v.type);
  auto set_if = [&](const char* name, const db::Value& value) {
    if (query_->VariableIndex(name) >= 0) query_->SetVariable(name, value);
  };
  set_if("CURUSER", request.user);
  set_if("DATEFROM", request.from);
  set_if("DATEUNTIL", request.until);
  set_if("MASKS", request.masks);
  set_if("FOLDERS", request.folders);
  set_if("TSQ", query.TsQuery());
  set_if("PAT", query.PatternArray());
  if (SearchTextCondition(query, request.descriptions, request.contents, request.folder_names,
                          SearchPath::kWalk).empty()) {
    throw std::invalid_argument("ORA-00936: missing expression");
  }
  path_ = Probe(session, request, query.TsQuery());
  if (path_ == SearchPath::kCandidates) {
    db::Query candidates(&session);
    RunProbe(candidates, serial_, "shCandidates", [&](db::Query& q) {
      q.SetVariable("EVENTS", CandidateEvents(query, request.descriptions, request.contents, request.folder_names));
      q.SetVariable("TSQ", query.TsQuery());
      q.SetVariable("PAT", query.PatternArray());
    });
    set_if("CANDIDATES", candidates.Field(0).AsString());
  } else if (path_ == SearchPath::kSieve) {
    db::Query sieve(&session);
    RunProbe(sieve, serial_, "shSieve", [&](db::Query& q) {
      q.SetVariable("DOCUMENTS", SieveDocuments(query, request.descriptions, request.contents, request.folder_names,
                                                sieve_limit_));
      q.SetVariable("TSQ", query.TsQuery());
      q.SetVariable("PAT", query.PatternArray());
    });
    // More than the guess: the walk, as past the sieve's bound.
    if (sieve.Field(0).AsInteger() >= sieve_limit_) {
      path_ = SearchPath::kWalk;
    } else {
      set_if("SIEVE", sieve.Field(1).AsString());
    }
  }
  set_if("CONTENS", SearchTextCondition(query, request.descriptions, request.contents,
                                        request.folder_names, path_));
  // The candidates and an archive of few events are found first and sorted, each event
  // tested; otherwise each source is read in the order of its index (through the sieve when
  // there is one), the archive only where the user may see.
  const bool candidates = path_ == SearchPath::kCandidates, by_folder = path_ == SearchPath::kScope;
  const bool sieve = path_ == SearchPath::kSieve;
  set_if("ARCHIVE_SOURCE", std::string(candidates ? kArchiveCandidates
                                       : by_folder ? kArchiveListed
                                       : sieve     ? kArchiveSieve
                                                   : kArchiveEvery));
  set_if("ARCHIVE_ORDER", std::string(by_folder ? kArchiveSorted : kArchiveByKey));
  set_if("ARCHIVE_VISIBLE", std::string(candidates || by_folder ? "false" : "true"));
  set_if("MAILBOX_ORDER", std::string(candidates ? kMailboxSorted : kMailboxByIndex));
  set_if("MAILBOX_SOURCE", std::string(sieve ? kMailboxSieve : kMailboxEvery));
  set_if("SCOPE", scope_);
  active_ = true;
}

bool SearchPages::Next(const std::function<void(const db::Query&)>& row) {
  if (!active_) return false;
  // A template whose kind comes before the last row's has given all its rows; the last row's
  // own goes on after its page key and event; the others start at their first.
  for (const Source& source : kSources) {
    if (query_->VariableIndex(source.after) < 0) continue;
    auto after = [&](int64_t last) {
      return std::to_string(source.kind < last_kind_ ? INT_MAX : source.kind == last_kind_ ? last : INT_MIN);
    };
    query_->SetVariable(source.after, after(last_event_));
    if (source.after_key != nullptr) query_->SetVariable(source.after_key, after(last_key_));
  }
  active_ = false;  // until the page has been read whole
  // A text of its own for every page: the access layer prepares a text that runs again, and a
  // prepared statement's generic plan knows neither the dates nor the user (it read an empty
  // mailbox through the events' key).
  query_->SetSQL("/* search " + std::to_string(serial_) + ", page " + std::to_string(++page_) + " */ " + statement_);
  query_->Execute();
  int32_t rows = 0;
  for (; rows < kPageRows && !query_->Eof(); ++rows, query_->Next()) {
    row(*query_);
    last_kind_ = static_cast<int32_t>(query_->Field(kKindColumn).AsInteger());
    last_event_ = static_cast<int32_t>(query_->Field(kEventColumn).AsInteger());
    last_key_ = static_cast<int32_t>(query_->Field(kPageKeyColumn).AsInteger());
  }
  active_ = !query_->Eof();
  query_->Close();
  return active_;
}

}  // namespace talvex::directory
