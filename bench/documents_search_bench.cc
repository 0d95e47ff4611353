// The documents search over IIOP against its statements by hand, in one run, on 100,000
// documents of the test server's own database: descriptions of 12 words and contents of 150,
// drawn from 20,000 stems with a skewed (1/rank) frequency and packed into word codes by
// server/fulltext, loaded by bulk SQL; their events in the administrator's and three other
// users' inboxes, outboxes and deleted documents and in ten archive folders. For a rare word, a
// common word, a phrase, an "и без" query and an all-words query it times Search (the first
// page) and Search with FetchDocs to the last page against the same statements (the search's
// probe and pages, SearchPages) run on a session of this process, the same history insert and
// commit, and the same pages packed into compressed tables (goal: the object at least 0.8 of
// that rate, both ways); and, for the rare word, its first page against itself with the texts
// read by a sequential scan, once (goal: at least 20 times faster). Each side's median of its
// rounds, each side going first in turn.
// Then the growth: the same database emptied and grown by set-based SQL to 100,000 and
// 1,000,000 documents shaped as a real archive (search_archive.h states the generator's
// parameters: words by rank, phrases of common words rare together, 320 folders of which an
// ordinary user may see 15 %, 1.25 events a document; vacuumed and analyzed after each growth,
// as autovacuum would have them), where the statements' first and second
// page are timed for each kind of condition (a rare word, a common word, phrases of two and
// three words of common and rare words, all words, "и без"), for the administrator and for the
// ordinary user; goals: each page within 1 s at 1,000,000 and at most 3 times its time at
// 100,000. At 1,000,000 the object's first and second page over IIOP, for both users (goal:
// each within 1 s).
// Needs the local clusters: scripts/db up; eval "$(scripts/db env)"; build/bench/documents_search_bench
// [--growth-only | --no-growth] (the growth phase alone, or without it).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/search_archive.h"
#include "bench/search_words.h"
#include "bench/timing.h"
#include "platform/db/query.h"
#include "platform/db/session.h"
#include "platform/host/allocator.h"
#include "server/core/tables/any_array.h"
#include "server/core/tables/query_table.h"
#include "server/directory/doc_glossary.h"
#include "server/directory/documents_search_pages.h"
#include "server/directory/documents_search_statements.h"
#include "server/fulltext/contains_query.h"
#include "server/fulltext/text_packer.h"
#include "server/kernel/tests/kernel_server.h"
#include "server/remote/documents_interface.h"
#include "server/remote/stubs.h"

namespace {

using talvex::Variant;
using talvex::db::Query;
using talvex::remote::IDocuments;
namespace core = talvex::core;
namespace kt = talvex::kernel::testing;
namespace directory = talvex::directory;
using Clock = std::chrono::steady_clock;
using talvex::bench::Median;
using talvex::bench::Since;
using talvex::bench::kStems;
using talvex::bench::Root;

constexpr int kDocuments = 100000;
constexpr int kDescrWords = 12;
constexpr int kContentWords = 150;
constexpr int kChunk = 5000;
constexpr int kRounds = 3;
constexpr int32_t kAdmin = 1002;
constexpr int32_t kFirstFolder = 920001;
constexpr int kFolders = 10;
constexpr int kPhraseA = 700, kPhraseB = 701;  // a bigram put into 2% of the contents
constexpr int kGrowthSizes[] = {100000, 1000000};
constexpr int kGrowthRounds = 3;

void Exec(talvex::db::Session& db, const std::string& sql) {
  Query q(&db);
  q.SetSQL(sql);
  q.Execute();
}

// The administrators' right on the administrator's top folder, and the archive folders below it.
void AddFolders(talvex::db::Session& db) {
  Exec(db, "insert into doc_permissions (docfolder_id, userrole_id, allow, deny) values (1002, 847, 255, 0)");
  Exec(db, "insert into doc_folders_forest (docfolder_id, parent, docfolder_name) select " +
               std::to_string(kFirstFolder) + " + g, 1002, 'Папка ' || g from generate_series(0, " +
               std::to_string(kFolders - 1) + ") g");
}

// The events of documents first + 1 to last: 70% in the archive folders; the rest received,
// sent and deleted, a quarter of each the administrator's.
void AddEvents(talvex::db::Session& db, int first, int last) {
  Exec(db,
       "insert into doc_events (doceventkind_id, document_id, dockind_id, docfolder_id, event_user,"
       " settled, history) select case when g % 10 < 7 then get_doceventkind_id('created')"
       " when g % 10 = 7 then get_doceventkind_id('received') when g % 10 = 8 then"
       " get_doceventkind_id('sent') else get_doceventkind_id('deleted') end, document_id, null,"
       " case when g % 10 < 7 then " + std::to_string(kFirstFolder) + " + g % " + std::to_string(kFolders) +
       " end, case when g % 10 < 7 or g % 4 = 0 then 1002 else 2000 + g % 4 end, 0, 0"
       " from (select document_id, document_id - " + std::to_string(first) + " as g from documents_tree"
       " where document_id > " + std::to_string(first) + " and document_id <= " + std::to_string(last) + ") d");
}

// Documents base + first + 1 to base + first + count in bulk: descriptions of 12 words and
// contents of `content_words` drawn with the skew (`rare` never drawn, put into every 500th of
// the first 10,000 descriptions when not negative), the phrase in every 49th content (not
// 50th: AddEvents gives a document's events by its number modulo 10, and the phrase's
// documents would all lie in one folder).
void AddDocuments(talvex::db::Session& db, int base, int first, int count, int content_words, int rare,
                  uint32_t& x) {
  const std::vector<std::string>& codes = talvex::bench::RankCodes();
  static const talvex::bench::SkewedRanks skewed;
  auto draw = [&] {
    const int r = skewed.Draw(x);
    return r == rare ? 0 : r;
  };
  Query insert(&db);
  insert.DeclareVariable("DESCR", talvex::db::otString);
  insert.DeclareVariable("DESCR_PACK", talvex::db::otString);
  insert.DeclareVariable("CONTENT_PACK", talvex::db::otString);
  for (int chunk = first; chunk < first + count; chunk += kChunk) {
    std::string descr, descr_pack, content_pack;
    for (int d = chunk; d < std::min(chunk + kChunk, first + count); ++d) {
      if (d > chunk) descr += '|', descr_pack += '|', content_pack += '|';
      for (int w = 0; w < kDescrWords; ++w) {
        const int r = w == 0 && rare >= 0 && d < 10000 && d % 500 == 0 ? rare : draw();
        descr += (w ? " " : "") + Root(r);
        descr_pack += (w ? " " : "") + codes[r];
      }
      const int phrase_at = d % 49 == 0 ? static_cast<int>(talvex::bench::NextRandom(x) % (content_words - 1)) : -1;
      for (int w = 0; w < content_words; ++w) {
        const int r = w == phrase_at ? kPhraseA : w == phrase_at + 1 ? kPhraseB : draw();
        content_pack += (w ? " " : "") + codes[r];
      }
    }
    // Each chunk's n counts from 1.
    insert.SetSQL(
        "insert into documents_tree (document_id, parent, doc_name, doc_descr, doc_descr_pack,"
        " doc_content_pack) select " + std::to_string(base + chunk) + " + n, 0, 'doc', d, dp, cp"
        " from unnest(string_to_array(:DESCR, '|'), string_to_array(:DESCR_PACK, '|'),"
        " string_to_array(:CONTENT_PACK, '|')) with ordinality s (d, dp, cp, n)");
    insert.SetVariable("DESCR", descr);
    insert.SetVariable("DESCR_PACK", descr_pack);
    insert.SetVariable("CONTENT_PACK", content_pack);
    insert.Execute();
  }
}

// The glossary (stem n has id n + 1), folders, documents and their events, committed.
void Load(talvex::db::Session& db, int documents) {
  {
    std::string words;
    for (int n = 0; n < kStems; ++n) words += (n ? " " : "") + Root(n);
    Query q(&db);
    q.SetSQL("insert into doc_glossary (system_id, word) select n, w"
             " from unnest(string_to_array(:WORDS, ' ')) with ordinality s (w, n)");
    q.DeclareVariable("WORDS", talvex::db::otString);
    q.SetVariable("WORDS", words);
    q.Execute();
  }
  AddFolders(db);
  uint32_t x = 40;
  AddDocuments(db, 1000000, 0, documents, kContentWords, -1, x);
  AddEvents(db, 1000000, 1000000 + documents);
  Exec(db, "analyze");
  db.Commit();
}

struct Case {
  const char* what;
  std::string text;
  int32_t all_words;
};

// Inbox, outbox, deleted documents and the whole archive, descriptions and contents.
Variant Params(const Case& c, int32_t user) {
  core::TAnyArray t = core::TAnyArray::CreateTyped(
      {core::akInteger, core::akInteger, core::akInteger, core::akDateTime, core::akDateTime,
       core::akString, core::akInteger, core::akInteger, core::akInteger, core::akInteger,
       core::akInteger, core::akInteger, core::akInteger, core::akInteger},
      core::NullAware::kOn);
  t.AddRow({1, 1, 1, 1.0, 100000.0, c.text, user, 1, 0, 0, 1, 1, 0, c.all_words});
  return t.SaveToVariant(true);
}
Variant IdList(int32_t id) {
  core::TAnyArray t = core::TAnyArray::CreateTyped({core::akInteger}, core::NullAware::kOn);
  t.AddRow({id});
  return t.SaveToVariant(true);
}

// The same search as the search's statements see it (Params).
directory::SearchRequest Request(int32_t user) {
  return {{"shInboxNotSub", "shOutbox", "shDeleted", "shArchive"},
          user,
          talvex::db::DateTime{1},
          talvex::db::DateTime{100000 + 86399.0 / 86400.0},
          "{0.%}",
          "{}",
          true,
          true,
          false};
}

const std::vector<uint8_t> kResultKinds = {core::akInteger, core::akString,  core::akString,
                                           core::akString,  core::akFloat,   core::akInteger,
                                           core::akInteger, core::akInteger, core::akInteger};

// A documents object of a logged-in user, registered in it.
struct ObjectClient {
  std::unique_ptr<talvex::remote::TKernelStub> kernel;
  std::unique_ptr<talvex::remote::TDocumentsStub> docs;
  int32_t user = 0;

  ObjectClient(kt::KernelServer& server, const std::string& login, const std::string& password, int32_t contact)
      : kernel(server.NewKernel()), user(contact) {
    const kt::Registration r = kt::LogIn(*kernel, login, password);
    if (r.result != 0) throw std::runtime_error("login of " + login + " failed");
    std::unique_ptr<talvex::orb::Stub> stub = server.NewObject("Documents", talvex::remote::kDocumentsIid);
    docs.reset(dynamic_cast<talvex::remote::TDocumentsStub*>(stub.release()));
    int32_t result = -5;
    docs->Call<&IDocuments::RegisterUser>(r.usernum, contact, 0, result);
    if (result != 0) throw std::runtime_error("registration of " + login + " failed");
  }
  ~ObjectClient() {
    docs->Call<&IDocuments::DisconnectUser>();
    kernel->Call<&talvex::remote::IKernel::DisconnectUser>();
  }
  // Search; the hits of its page.
  int Search(const Case& c) {
    Variant params = Params(c, user), list;
    int32_t result = -5;
    docs->Call<&IDocuments::Search>(Variant(), IdList(-2), IdList(user), params, list, result);
    if (result < 0) throw std::runtime_error("Search answered " + std::to_string(result));
    return result;
  }
  // FetchDocs: the rows of its page; `more` whether pages follow.
  int Fetch(bool& more) {
    Variant list;
    int32_t result = -5;
    docs->Call<&IDocuments::FetchDocs>(list, result);
    more = result == 41;
    return static_cast<int>(core::TAnyArray::CreateFromVariant(list, true, core::NullAware::kOn).Count());
  }
  // Search, then with `all_pages` FetchDocs to the last page; the hits.
  int All(const Case& c, bool all_pages) {
    int hits = Search(c);
    bool more = hits == 41;
    while (all_pages && more) hits += Fetch(more);
    return hits;
  }
};

// A page of the search's statements, packed as the object packs it; `more` whether pages
// follow. The rows read.
int ReadPage(directory::SearchPages& pages, bool& more) {
  core::TAnyArray page = core::TAnyArray::CreateTyped(kResultKinds, core::NullAware::kOn);
  int32_t rows = 0;
  more = pages.Next([&](const Query& q) {
    page.SetCount(rows + 1);
    for (int col = 0; col < 9; ++col) {
      if (q.FieldIsNull(col)) continue;
      page.SetValue(rows, col, col == 4 ? Variant(q.Field(col).AsDate().serial)
                                        : core::CellValue(q.Field(col), kResultKinds[col]));
    }
    ++rows;
  });
  page.SaveToVariant(true);
  return rows;
}

// By hand: the search's probe and first page, the history insert and commit, then with
// `all_pages` the further pages.
int ByHand(talvex::db::Session& db, directory::SearchPages& pages, int32_t user, const std::string& text,
           const std::string& packed, bool all_pages) {
  pages.Start(db, Request(user), packed);
  bool more = false;
  int hits = ReadPage(pages, more);
  if (hits > 0) {
    Query history(&db);
    directory::DocumentsSearchStatements().Define(history, "qInsertSearchHistory");
    history.SetVariable("USERCODE", user);
    history.SetVariable("SEARCH_TEXT", text);
    history.SetVariable("TEXT_CODE", packed);
    history.Execute();
    db.Commit();
  }
  while (all_pages && more) hits += ReadPage(pages, more);
  return hits;
}

const char* PathName(directory::SearchPath path) {
  switch (path) {
    case directory::SearchPath::kCandidates: return "candidates";
    case directory::SearchPath::kScope: return "scope";
    case directory::SearchPath::kWalk: return "walk";
    case directory::SearchPath::kSieve: return "sieve";
  }
  return "?";
}

// The ordinary user: a contact of role 848 with a login, who may see a share of the archive's
// folders and her own mailboxes (search_archive.h).
constexpr int32_t kUser = talvex::bench::kArchiveUser;
constexpr char kUserLogin[] = "bench_user";
constexpr char kUserPassword[] = "secret";
void AddUser(kt::KernelServer& server) {
  server.Run("insert into clients_tree (ct_item_id, parent, item_kind, display) values (" +
             std::to_string(kUser) + ", 0, 3, 'Читатель')");
  server.Run(std::string("update contacts set login = '") + kUserLogin + "', password = '" + kUserPassword +
             "', user_role = 848 where ct_item_id = " + std::to_string(kUser));
}

// The statements' page after `skip` pages of `packed` for `user` on `db`: the median of its
// rounds, in ms; the hits of that page and the path.
double StatementPage(talvex::db::Session& db, int32_t user, const std::string& packed, int skip, int& hits,
                     directory::SearchPath& path) {
  std::vector<double> ms;
  directory::SearchPages pages;
  for (int round = 0; round < kGrowthRounds; ++round) {
    bool more = false;
    const auto start = Clock::now();
    pages.Start(db, Request(user), packed);
    for (int page = 0; page < skip; ++page) ReadPage(pages, more);
    const auto page_start = skip > 0 ? Clock::now() : start;
    hits = ReadPage(pages, more);
    ms.push_back(Since(page_start));
    path = pages.Path();
    db.Commit();
  }
  return Median(ms);
}

struct Packed {
  const char* what;
  std::string packed;
  Case text;
};

// The object's page `page` (0 the first) of the search: the median of its rounds, in ms.
double ObjectPage(ObjectClient& client, const Case& c, int page) {
  std::vector<double> ms;
  for (int round = 0; round < kGrowthRounds; ++round) {
    bool more = false;
    auto start = Clock::now();
    more = client.Search(c) == 41;
    for (int p = 1; p <= page && more; ++p) {
      start = Clock::now();
      client.Fetch(more);
    }
    ms.push_back(Since(start));
  }
  return Median(ms);
}

// One kind's pages for one user at one size.
struct Pages {
  double first = 0, second = 0;
  int first_hits = 0, second_hits = 0;
  directory::SearchPath path{};
};

const char* Verdict(bool met) { return met ? "ok" : "MISSED"; }

// The growth phase in the server's database, emptied of the first phase's documents and grown
// as search_archive.h says; prints each kind's pages at each size and the goals.
void Growth(kt::KernelServer& server, const std::vector<Packed>& cases) {
  talvex::db::Session& owner = server.Db();
  Exec(owner, "truncate doc_events, documents_tree");
  owner.Commit();
  AddUser(server);
  talvex::bench::MakeArchiveFolders(owner);
  talvex::db::Session admin, user;
  server.LogOnRegistered(admin, kAdmin);
  server.LogOnRegistered(user, kUser);
  const struct {
    const char* who;
    talvex::db::Session* db;
    int32_t id;
  } users[] = {{"administrator", &admin, kAdmin}, {"ordinary user", &user, kUser}};

  std::printf("growth: the statements' first and second page, ms (median of %d), hits on each, path:\n",
              kGrowthRounds);
  // pages[size][user][case]
  std::vector<std::vector<std::vector<Pages>>> pages;
  int size = 0;
  for (const int target : kGrowthSizes) {
    const auto start = Clock::now();
    talvex::bench::GrowArchive(owner, size, target);
    server.RunAsSuperuser("vacuum analyze documents_tree, doc_events");  // as autovacuum would have
    size = target;
    std::printf("  %d documents [built in %.1f s]\n", size, Since(start) / 1000);
    pages.emplace_back();
    for (const auto& u : users) {
      pages.back().emplace_back();
      for (const Packed& c : cases) {
        Pages p;
        p.first = StatementPage(*u.db, u.id, c.packed, 0, p.first_hits, p.path);
        p.second = StatementPage(*u.db, u.id, c.packed, 1, p.second_hits, p.path);
        pages.back().back().push_back(p);
        std::printf("    %-14s %-28s %8.1f %8.1f ms (%2d, %2d hits, %s)\n", u.who, c.what, p.first, p.second,
                    p.first_hits, p.second_hits, PathName(p.path));
        std::fflush(stdout);
      }
    }
  }
  const int big = kGrowthSizes[1], small = kGrowthSizes[0];
  std::printf("goals at %d documents: each page within 1000 ms and at most 3 times its time at %d:\n", big, small);
  for (std::size_t u = 0; u < 2; ++u) {
    for (std::size_t i = 0; i < cases.size(); ++i) {
      const Pages& b = pages[1][u][i];
      const Pages& s = pages[0][u][i];
      // A page that holds no row at either size has nothing to grow: its ratio is the machine's.
      // A second page that only the larger archive holds (more hits for the same share) is
      // measured against what a page costs at the smaller size, its first.
      const double second_base = s.second_hits == 0 && b.second_hits > 0 ? s.first : s.second;
      const double first_ratio = b.first / std::max(s.first, 1.0), second_ratio = b.second / std::max(second_base, 1.0);
      std::printf("  %-14s %-28s first %8.1f ms x%.2f %-6s second %8.1f ms x%.2f %s\n", users[u].who,
                  cases[i].what, b.first, first_ratio, Verdict(b.first <= 1000 && first_ratio <= 3), b.second,
                  second_ratio, Verdict(b.second <= 1000 && second_ratio <= 3));
    }
  }
  std::fflush(stdout);

  std::printf("the object over IIOP at %d documents (ms, median of %d; goal: each page within 1000):\n", big,
              kGrowthRounds);
  ObjectClient admin_client(server, kt::kAdminLogin, kt::kAdminPassword, kAdmin);
  ObjectClient user_client(server, kUserLogin, kUserPassword, kUser);
  ObjectClient* clients[] = {&admin_client, &user_client};
  for (int u = 0; u < 2; ++u) {
    for (const Packed& c : cases) {
      const double first = ObjectPage(*clients[u], c.text, 0);
      const double second = ObjectPage(*clients[u], c.text, 1);
      std::printf("  %-14s %-28s first page %8.1f ms, second page %8.1f ms %s\n", users[u].who, c.what, first,
                  second, Verdict(first <= 1000 && second <= 1000));
    }
  }
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  // --growth-only: the growth phase alone (the object against the statements by hand skipped);
  // --no-growth: the object against the statements by hand alone.
  const std::string mode = argc > 1 ? argv[1] : "";
  const bool growth_only = mode == "--growth-only", no_growth = mode == "--no-growth";
  try {
    talvex::host::TuneAllocator();
    kt::KernelServer& server = kt::KernelServer::Get();  // forks the server first

    const auto load_start = Clock::now();
    Load(server.Db(), growth_only ? 0 : kDocuments);  // as the schema's owner, who may analyze the tables
    std::printf("loaded %d documents in %.1f s\n", growth_only ? 0 : kDocuments, Since(load_start) / 1000);
    std::fflush(stdout);
    talvex::db::Session db;
    server.LogOnRegistered(db, kAdmin);

    std::shared_ptr<talvex::db::Session> shared(&db, [](talvex::db::Session*) {});
    directory::DocGlossary glossary(shared);
    talvex::fulltext::TextPacker packer(glossary, [](const std::string& line) {
      std::fprintf(stderr, "%s\n", line.c_str());
    });

    const std::vector<Case> cases = {
        {"rare word", Root(19000), 0},
        {"common word", Root(40), 0},
        {"phrase", Root(kPhraseA) + " " + Root(kPhraseB), 0},
        {"и без", Root(60) + " и без " + Root(70), 0},
        {"all words", Root(300) + " " + Root(400), -1},
    };
    auto pack = [&](const Case& c) {
      const std::string packed_query = packer.PackSearchQuery(c.text);
      return c.all_words < 0 ? talvex::fulltext::JoinWordsWithAnd(packed_query) : packed_query;
    };
    if (!growth_only) {
      ObjectClient admin(server, kt::kAdminLogin, kt::kAdminPassword, kAdmin);
      for (const Case& c : cases) {
        const std::string packed = pack(c);
        directory::SearchPages pages;
        std::vector<double> object_first, hand_first, object_all, hand_all, index_ms, seq_ms;
        int object_hits = 0, hand_hits = 0;
        for (int round = 0; round < kRounds; ++round) {
          // Each side goes first in turn: the side after a run over all pages finds the first
          // page's rows pushed out of the cache.
          auto timed = [](std::vector<double>& ms, const auto& run) {
            const auto start = Clock::now();
            run();
            ms.push_back(Since(start));
          };
          auto object = [&] {
            timed(object_first, [&] { admin.All(c, false); });
            timed(object_all, [&] { object_hits = admin.All(c, true); });
          };
          auto by_hand = [&] {
            timed(hand_first, [&] { ByHand(db, pages, kAdmin, c.text, packed, false); });
            timed(hand_all, [&] { hand_hits = ByHand(db, pages, kAdmin, c.text, packed, true); });
          };
          if (round % 2 == 0) {
            object();
            by_hand();
          } else {
            by_hand();
            object();
          }
          if (&c == &cases[0]) {
            bool more = false;
            auto start = Clock::now();
            pages.Start(db, Request(kAdmin), packed);
            ReadPage(pages, more);
            index_ms.push_back(Since(start));
            db.Commit();
            // The text index reads only through bitmap scans: without them the texts are read
            // row by row, the keys' indexes still serve the rest. Once: it takes tens of seconds.
            if (round == 0) {
              Exec(db, "set enable_bitmapscan = off");
              start = Clock::now();
              pages.Start(db, Request(kAdmin), packed);
              ReadPage(pages, more);
              seq_ms.push_back(Since(start));
              Exec(db, "reset enable_bitmapscan");
              db.Commit();
            }
          }
        }
        std::printf("%s (%s): %d hits (by hand %d), path %s\n", c.what, packed.c_str(), object_hits, hand_hits,
                    PathName(pages.Path()));
        std::printf("  first page: object %.1f ms, by hand %.1f ms, object / by hand rate = %.2f (goal >= 0.8)\n",
                    Median(object_first), Median(hand_first), Median(hand_first) / Median(object_first));
        std::printf("  all pages:  object %.1f ms, by hand %.1f ms, object / by hand rate = %.2f (goal >= 0.8)\n",
                    Median(object_all), Median(hand_all), Median(hand_all) / Median(object_all));
        if (!seq_ms.empty()) {
          std::printf("  its first page with the text index %.1f ms against the texts read by a sequential scan"
                      " %.1f ms: %.1f times faster (goal >= 20)\n",
                      Median(index_ms), Median(seq_ms), Median(seq_ms) / Median(index_ms));
        }
        std::fflush(stdout);
      }
    }

    if (no_growth) return 0;
    auto growth_case = [&](const char* what, const std::string& text, int32_t all_words) {
      const Case c{what, text, all_words};
      return Packed{what, pack(c), c};
    };
    namespace shape = talvex::bench;
    const auto words = [](std::initializer_list<int> ranks) {
      std::string text;
      for (const int r : ranks) text += (text.empty() ? "" : " ") + Root(r);
      return text;
    };
    Growth(server,
           {growth_case("rare word", words({shape::kRareWord}), 0),
            growth_case("common word", words({shape::kCommonRank}), 0),
            growth_case("phrase of 2 common words", words({shape::kPairA, shape::kPairB}), 0),
            growth_case("phrase of 3 common words", words({shape::kTripleC, shape::kTripleD, shape::kTripleE}), 0),
            growth_case("phrase common + rare", words({shape::kPairA, shape::kRareMix}), 0),
            growth_case("phrase rare + 2 common", words({shape::kRareLead, shape::kTripleC, shape::kTripleD}), 0),
            growth_case("all words (0.15 %)", words({shape::kAllA, shape::kAllRarer}), -1),
            growth_case("all words (1 %)", words({shape::kAllA, shape::kAllB}), -1),
            growth_case("all words (2 %)", words({shape::kBothC, shape::kBothD}), -1),
            growth_case("all words, 2 common (9 %)", words({shape::kPairA, shape::kPairB}), -1),
            growth_case("и без", Root(shape::kCommonRank) + " и без " + Root(shape::kPairA), 0)});
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "documents_search_bench: %s\n", e.what());
    return 1;
  }
}
