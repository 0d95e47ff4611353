// The documents search over IIOP against its statement by hand, in one run, on 100,000
// documents of the test server's own database: descriptions of 12 words and contents of 150,
// drawn from 20,000 stems with a skewed (1/rank) frequency and packed into word codes by
// server/fulltext, loaded by bulk SQL; their events in the administrator's and three other
// users' inboxes, outboxes and deleted documents and in ten archive folders. For a rare word, a
// common word, a phrase, an "и без" query and an all-words query it times Search (the first
// page) and Search with FetchDocs to the last page against the same statement with the same
// binds run on a session of this process, the same history insert and commit, and the same
// pages packed into compressed tables (goal: the object at least 0.8 of that rate, both ways);
// and, for the rare word, that statement against itself with the texts read by a sequential
// scan, once (goal: at least 20 times faster). Each side's median of its rounds, the sides
// alternating round by round.
// Then the growth: a database of its own filled in bulk by SQL to 10,000, 100,000 and
// 1,000,000 documents (descriptions of 12 words, contents of 30, the same skew; a rare word in
// 20 documents, all among the first 10,000; the phrase in 2% of the contents), where the
// statement's first page is timed for the rare word, the common word and the phrase at each
// size (goal: the rare word's first page at 1,000,000 at most 3 times its time at 10,000).
// Needs the local clusters: scripts/db up; eval "$(scripts/db env)"; build/bench/documents_search_bench
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/db/query.h"
#include "platform/db/session.h"
#include "platform/host/allocator.h"
#include "platform/testing/test_database.h"
#include "platform/text/cp1251.h"
#include "server/core/sessions/registration_key.h"
#include "server/core/tables/any_array.h"
#include "server/core/tables/query_table.h"
#include "server/directory/doc_glossary.h"
#include "server/directory/documents_search_statements.h"
#include "server/fulltext/contains_query.h"
#include "server/fulltext/text_packer.h"
#include "server/fulltext/word_code.h"
#include "server/kernel/tests/kernel_server.h"
#include "server/remote/documents_interface.h"
#include "server/remote/stubs.h"

namespace {

using talvex::Variant;
using talvex::db::Query;
using talvex::remote::IDocuments;
namespace core = talvex::core;
namespace kt = talvex::kernel::testing;
using Clock = std::chrono::steady_clock;

constexpr int kDocuments = 100000;
constexpr int kStems = 20000;
constexpr int kDescrWords = 12;
constexpr int kContentWords = 150;
constexpr int kChunk = 5000;
constexpr int kRounds = 3;
constexpr int32_t kAdmin = 1002;
constexpr int32_t kFirstFolder = 920001;
constexpr int kFolders = 10;
constexpr int kPhraseA = 700, kPhraseB = 701;  // a bigram put into 2% of the contents
constexpr int kGrowthSizes[] = {10000, 100000, 1000000};
constexpr int kGrowthContentWords = 30;
constexpr int kGrowthRare = kStems - 1;  // drawn by no document, put into 20
constexpr int kGrowthRounds = 3;

double Since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// A root of distinct syllables per number, ending in "к", which no ending strips.
std::string Root(int n) {
  static const char* consonants[] = {"б", "в", "г", "д", "з", "л", "м", "н", "п", "р",
                                     "с", "т", "ф", "х", "ц", "ч", "ш", "щ", "ж"};
  static const char* vowels[] = {"а", "о", "у", "и", "э"};
  std::string root;
  do {
    const int syllable = n % 95;
    root += consonants[syllable / 5];
    root += vowels[syllable % 5];
    n /= 95;
  } while (n != 0);
  return root + "к";
}

uint32_t Next(uint32_t& x) { return (x = x * 1664525 + 1013904223) >> 8; }

// Ranks with probability 1/(rank + 1), by the cumulative table.
class Skewed {
 public:
  Skewed() {
    double sum = 0;
    for (int r = 0; r < kStems; ++r) cumulative_.push_back(sum += 1.0 / (r + 1));
  }
  int Draw(uint32_t& x) const {
    const double u = (Next(x) % 1000000) / 1000000.0 * cumulative_.back();
    return static_cast<int>(std::lower_bound(cumulative_.begin(), cumulative_.end(), u) - cumulative_.begin());
  }

 private:
  std::vector<double> cumulative_;
};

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

// The codes in UTF-8, as the packer stores them (stem n has id n + 1).
std::vector<std::string> Codes() {
  std::vector<std::string> codes;
  for (int n = 0; n < kStems; ++n) {
    codes.push_back(talvex::text::Cp1251ToUtf8(talvex::fulltext::EncodeWordCode(n + 1)));
  }
  return codes;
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
// the first 10,000 descriptions when not negative), the phrase in every 50th content.
void AddDocuments(talvex::db::Session& db, int base, int first, int count, int content_words, int rare,
                  uint32_t& x) {
  static const std::vector<std::string> codes = Codes();
  static const Skewed skewed;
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
      const int phrase_at = d % 50 == 0 ? static_cast<int>(Next(x) % (content_words - 1)) : -1;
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
void Load(talvex::db::Session& db) {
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
  AddDocuments(db, 1000000, 0, kDocuments, kContentWords, -1, x);
  AddEvents(db, 1000000, 1000000 + kDocuments);
  Exec(db, "analyze");
  db.Commit();
}

struct Case {
  const char* what;
  std::string text;
  int32_t all_words;
};

Variant Params(const Case& c) {
  core::TAnyArray t = core::TAnyArray::CreateTyped(
      {core::akInteger, core::akInteger, core::akInteger, core::akDateTime, core::akDateTime,
       core::akString, core::akInteger, core::akInteger, core::akInteger, core::akInteger,
       core::akInteger, core::akInteger, core::akInteger, core::akInteger},
      core::NullAware::kOn);
  t.AddRow({1, 1, 1, 1.0, 100000.0, c.text, kAdmin, 1, 0, 0, 1, 1, 0, c.all_words});
  return t.SaveToVariant(true);
}
Variant IdList(int32_t id) {
  core::TAnyArray t = core::TAnyArray::CreateTyped({core::akInteger}, core::NullAware::kOn);
  t.AddRow({id});
  return t.SaveToVariant(true);
}

const std::vector<uint8_t> kResultKinds = {core::akInteger, core::akString,  core::akString,
                                           core::akString,  core::akFloat,   core::akInteger,
                                           core::akInteger, core::akInteger, core::akInteger};

// The object: Search, then with `all_pages` FetchDocs to the last page; the hits.
int Object(talvex::remote::TDocumentsStub& docs, const Case& c, bool all_pages) {
  Variant params = Params(c), list;
  int32_t result = -5;
  docs.Call<&IDocuments::Search>(Variant(), IdList(-2), IdList(kAdmin), params, list, result);
  if (result < 0) throw std::runtime_error("Search answered " + std::to_string(result));
  int hits = result;
  while (all_pages && result == 41) {
    docs.Call<&IDocuments::FetchDocs>(list, result);
    hits += static_cast<int>(core::TAnyArray::CreateFromVariant(list, true, core::NullAware::kOn).Count());
  }
  return hits;
}

// A page of at most 41 rows of q, packed as the object packs it; the rows read.
int ReadPage(Query& q) {
  core::TAnyArray page = core::TAnyArray::CreateTyped(kResultKinds, core::NullAware::kOn);
  int32_t rows = 0;
  for (; rows < 41 && !q.Eof(); ++rows, q.Next()) {
    page.SetCount(rows + 1);
    for (int col = 0; col < 9; ++col) {
      if (q.FieldIsNull(col)) continue;
      page.SetValue(rows, col, col == 4 ? Variant(q.Field(col).AsDate().serial)
                                        : core::CellValue(q.Field(col), kResultKinds[col]));
    }
  }
  page.SaveToVariant(true);
  return rows;
}

// By hand: the statement, its first page, the history insert and commit, then with
// `all_pages` the further pages packed.
int ByHand(talvex::db::Session& db, Query& q, const std::string& text, const std::string& packed,
           bool all_pages) {
  q.Execute();
  int hits = ReadPage(q);
  if (hits > 0) {
    Query history(&db);
    talvex::directory::DocumentsSearchStatements().Define(history, "qInsertSearchHistory");
    history.SetVariable("USERCODE", kAdmin);
    history.SetVariable("SEARCH_TEXT", text);
    history.SetVariable("TEXT_CODE", packed);
    history.Execute();
    db.Commit();
  }
  while (all_pages && !q.Eof()) hits += ReadPage(q);
  return hits;
}

// The search's statement over the inbox, outbox, deleted documents and the whole archive,
// descriptions and contents, for the administrator, with the binds of a packed query.
void DefineSearch(Query& q, const std::string& packed) {
  const talvex::fulltext::ContainsQuery contains(packed);
  const talvex::directory::SearchStatement statement =
      talvex::directory::JoinSearchTemplates({"shInbox", "shOutbox", "shDeleted", "shArchive"});
  q.SetSQL(statement.text);
  for (const auto& v : statement.variables) q.DeclareVariable(v.name, v.type);
  q.SetVariable("CURUSER", kAdmin);
  q.SetVariable("DATEFROM", talvex::db::DateTime{1});
  q.SetVariable("DATEUNTIL", talvex::db::DateTime{100000});
  q.SetVariable("MASKS", std::string("{0.%}"));
  q.SetVariable("TSQ", contains.TsQuery());
  q.SetVariable("PAT", contains.PatternArray());
  q.SetVariable("CONTENS", talvex::directory::SearchTextCondition(contains, true, true, false));
}

struct Packed {
  const char* what;
  std::string packed;
};

// Growth to `last` documents (ids from 1): up to 100,000 drawn as Load's (contents of 30
// words, the rare word in 20 of the first 10,000), beyond that copies of documents 10,001 to
// 100,000 made by one statement; their events; analyzed (as the superuser: only the tables'
// owner may).
void Grow(const talvex::testing::TestDatabase& database, talvex::db::Session& db, int first, int last,
          uint32_t& x) {
  constexpr int kDrawn = 100000, kCopied = kDrawn - 10000;
  if (last <= kDrawn) {
    AddDocuments(db, 0, first, last - first, kGrowthContentWords, kGrowthRare, x);
  } else {
    Exec(db,
         "insert into documents_tree (document_id, parent, doc_name, doc_descr, doc_descr_pack,"
         " doc_content_pack) select " + std::to_string(first) + " + k * " + std::to_string(kCopied) +
         " + document_id - 10000, 0, doc_name, doc_descr, doc_descr_pack, doc_content_pack"
         " from documents_tree, generate_series(0, " + std::to_string((last - first) / kCopied - 1) +
         ") k where document_id > 10000 and document_id <= " + std::to_string(kDrawn));
  }
  AddEvents(db, first, last);
  db.Commit();
  database.RunAsSuperuser("analyze");
}

// The statement's first page on `db`: the median of its rounds, in ms; the hits of that page.
double FirstPage(talvex::db::Session& db, const std::string& packed, int& hits) {
  std::vector<double> ms;
  for (int round = 0; round < kGrowthRounds; ++round) {
    Query q(&db);
    DefineSearch(q, packed);
    const auto start = Clock::now();
    q.Execute();
    hits = ReadPage(q);
    ms.push_back(Since(start));
    db.Commit();
  }
  return Median(ms);
}

// A session as the object's: the server's role, the user registered in DOCUMENTS with the
// session's registration key.
void LogOnAsObject(talvex::db::Session& db, const std::string& conninfo) {
  db.LogOn(talvex::testing::ServerRole(), "", conninfo);
  Exec(db, "select documents.register_user(1002, 1, '" + db.LogOnKey() + "')");
  db.Commit();
}

// The growth phase in a database of its own; prints the table and the rare word's goal.
void Growth(const std::vector<Packed>& cases) {
  talvex::testing::TestDatabase database;
  talvex::db::Session db;
  LogOnAsObject(db, database.conninfo());
  AddFolders(db);
  db.Commit();
  std::printf("growth (first page of the statement, ms, median of %d; hits on it):\n", kGrowthRounds);
  std::printf("  %-12s", "documents");
  for (const Packed& c : cases) std::printf(" %22s", c.what);
  std::printf("\n");
  std::vector<std::vector<double>> ms(cases.size());
  int size = 0;
  uint32_t x = 41;
  for (const int target : kGrowthSizes) {
    const auto start = Clock::now();
    Grow(database, db, size, target, x);
    size = target;
    std::printf("  %-12d", size);
    for (std::size_t i = 0; i < cases.size(); ++i) {
      int hits = 0;
      ms[i].push_back(FirstPage(db, cases[i].packed, hits));
      std::printf(" %13.1f (%2d hits)", ms[i].back(), hits);
    }
    std::printf("   [built in %.1f s]\n", Since(start) / 1000);
    std::fflush(stdout);
  }
  std::printf("  rare word's first page at %d / at %d documents = %.2f (goal <= 3)\n", kGrowthSizes[2],
              kGrowthSizes[0], ms[0].back() / ms[0].front());
}

}  // namespace

int main() {
  try {
    talvex::host::TuneAllocator();
    kt::KernelServer& server = kt::KernelServer::Get();  // forks the server first
    talvex::core::TakeRegistrationKeysAtLogOn();  // the bench's sessions register as the server's do
    auto kernel = server.NewKernel();
    const kt::Registration r = kt::LogIn(*kernel, kt::kAdminLogin, kt::kAdminPassword);
    if (r.result != 0) throw std::runtime_error("login failed");
    std::unique_ptr<talvex::orb::Stub> stub = server.NewObject("Documents", talvex::remote::kDocumentsIid);
    std::unique_ptr<talvex::remote::TDocumentsStub> docs(
        dynamic_cast<talvex::remote::TDocumentsStub*>(stub.release()));
    int32_t result = -5;
    docs->Call<&IDocuments::RegisterUser>(r.usernum, kAdmin, 0, result);
    if (result != 0) throw std::runtime_error("registration failed");

    const auto load_start = Clock::now();
    Load(server.Db());  // as the schema's owner, who may analyze the tables
    std::printf("loaded %d documents in %.1f s\n", kDocuments, Since(load_start) / 1000);
    std::fflush(stdout);
    talvex::db::Session db;
    LogOnAsObject(db, server.Conninfo());

    std::shared_ptr<talvex::db::Session> shared(&db, [](talvex::db::Session*) {});
    talvex::directory::DocGlossary glossary(shared);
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
    auto pack = [&](const std::string& text, int32_t all_words) {
      const std::string packed_query = packer.PackSearchQuery(text);
      return all_words < 0 ? talvex::fulltext::JoinWordsWithAnd(packed_query) : packed_query;
    };
    for (const Case& c : cases) {
      const std::string packed = pack(c.text, c.all_words);
      Query q(&db);
      DefineSearch(q, packed);

      std::vector<double> object_first, hand_first, object_all, hand_all, index_ms, seq_ms;
      int object_hits = 0, hand_hits = 0;
      for (int round = 0; round < kRounds; ++round) {
        auto start = Clock::now();
        Object(*docs, c, false);
        object_first.push_back(Since(start));
        start = Clock::now();
        ByHand(db, q, c.text, packed, false);
        hand_first.push_back(Since(start));
        start = Clock::now();
        object_hits = Object(*docs, c, true);
        object_all.push_back(Since(start));
        start = Clock::now();
        hand_hits = ByHand(db, q, c.text, packed, true);
        hand_all.push_back(Since(start));
        if (&c == &cases[0]) {
          start = Clock::now();
          q.Execute();
          index_ms.push_back(Since(start));
          db.Commit();
          // The text index reads only through bitmap scans: without them the texts are read
          // row by row, the keys' indexes still serve the rest. Once: it takes tens of seconds.
          if (round == 0) {
            Exec(db, "set enable_bitmapscan = off");
            start = Clock::now();
            q.Execute();
            seq_ms.push_back(Since(start));
            Exec(db, "reset enable_bitmapscan");
            db.Commit();
          }
        }
      }
      std::printf("%s (%s): %d hits (by hand %d)\n", c.what, packed.c_str(), object_hits, hand_hits);
      std::printf("  first page: object %.1f ms, by hand %.1f ms, object / by hand rate = %.2f (goal >= 0.8)\n",
                  Median(object_first), Median(hand_first), Median(hand_first) / Median(object_first));
      std::printf("  all pages:  object %.1f ms, by hand %.1f ms, object / by hand rate = %.2f (goal >= 0.8)\n",
                  Median(object_all), Median(hand_all), Median(hand_all) / Median(object_all));
      if (!seq_ms.empty()) {
        std::printf("  its statement with the text index %.1f ms against the texts read by a sequential scan %.1f ms:"
                    " %.1f times faster (goal >= 20)\n",
                    Median(index_ms), Median(seq_ms), Median(seq_ms) / Median(index_ms));
      }
      std::fflush(stdout);
    }
    docs->Call<&IDocuments::DisconnectUser>();
    kernel->Call<&talvex::remote::IKernel::DisconnectUser>();

    Growth({{"rare word", pack(Root(kGrowthRare), 0)},
            {"common word", pack(Root(40), 0)},
            {"phrase", pack(Root(kPhraseA) + " " + Root(kPhraseB), 0)}});
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "documents_search_bench: %s\n", e.what());
    return 1;
  }
}
