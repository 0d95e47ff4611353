// Full-text packing against its database floor, in one run: TextPacker::PackText of a
// 100,000-word text on the glossary in doc_glossary (20,000 stems; each text brings 500 new
// ones, added and committed as packing does) against the glossary's look-up statement, prepared
// and run directly through libpq on the same distinct stems (in the same ascending order), both
// inside a transaction as clients run them. Prints both rates
// in words per second and their ratio (goal: packing at least half the lookup's rate), each from
// the median of its rounds, the two sides alternating round by round so that a changing load
// falls on both alike.
// Needs the local cluster: scripts/db up; eval "$(scripts/db env)"; build/bench/fulltext_bench
#include <libpq-fe.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/db/query.h"
#include "platform/db/session.h"
#include "platform/testing/test_database.h"
#include "bench/search_words.h"
#include "platform/text/cp1251.h"
#include "server/directory/doc_glossary.h"
#include "server/fulltext/stemming.h"
#include "server/fulltext/text_packer.h"

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

constexpr int kGlossaryStems = 20000;
constexpr int kWords = 100000;
constexpr int kNewPerText = 500;
constexpr int kRounds = 9;

using talvex::bench::Root;

const char* kEndings[] = {"", "а", "ами", "ы", "ом", "ые"};

// The high bits of a linear congruential generator (its low bits repeat in short cycles).
uint32_t Next(uint32_t& x) { return (x = x * 1664525 + 1013904223) >> 8; }

// 100,000 words of the glossary's roots and of kNewPerText roots of round `round`, which the
// glossary lacks.
std::string Text(int round, uint32_t& x) {
  std::string text;
  const int first_new = kGlossaryStems + round * kNewPerText;
  for (int i = 0; i < kWords; ++i) {
    const int root = i % 100 == 0 ? first_new + static_cast<int>(Next(x) % kNewPerText)
                                  : static_cast<int>(Next(x) % kGlossaryStems);
    text += Root(root) + kEndings[Next(x) % 6] + (i % 12 == 11 ? ". " : " ");
  }
  return text;
}

// The text's distinct stems, as packing looks them up.
std::string DistinctStems(const std::string& text) {
  std::set<std::string> stems;
  std::string word;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find_first_of(" .", start);
    if (end == std::string::npos) end = text.size();
    if (end > start) {
      stems.insert(talvex::text::Cp1251ToUtf8(
          talvex::fulltext::WordStem(talvex::text::Utf8ToCp1251(text.substr(start, end - start)))));
    }
    start = end + 1;
  }
  std::string joined;
  for (const std::string& stem : stems) joined += (joined.empty() ? "" : " ") + stem;
  return joined;
}

void Check(PGresult* result, ExecStatusType expected) {
  const bool ok = PQresultStatus(result) == expected;
  const std::string message = ok ? "" : PQresultErrorMessage(result);
  PQclear(result);
  if (!ok) throw std::runtime_error(message);
}

}  // namespace

int main() {
  try {
    talvex::testing::TestDatabase database;
    auto session = std::make_shared<talvex::db::Session>();
    session->LogOn(talvex::testing::ServerRole(), "", database.conninfo());
    {
      talvex::db::Query fill(session.get());
      fill.SetSQL("insert into doc_glossary (word) select unnest(string_to_array(:WORDS, ' '))");
      fill.DeclareVariable("WORDS", talvex::db::otString);
      std::string words;
      for (int n = 0; n < kGlossaryStems; ++n) words += (n ? " " : "") + Root(n);
      fill.SetVariable("WORDS", words);
      fill.Execute();
      session->Commit();
      database.RunAsSuperuser("analyze doc_glossary");  // only the table's owner may
    }
    talvex::directory::DocGlossary glossary(session);
    int failures = 0;
    talvex::fulltext::TextPacker packer(glossary, [&](const std::string& line) {
      std::fprintf(stderr, "%s\n", line.c_str());
      ++failures;
    });

    const std::string direct_info =
        database.conninfo() + " user=" + talvex::testing::ServerRole();
    PGconn* direct = PQconnectdb(direct_info.c_str());
    if (PQstatus(direct) != CONNECTION_OK) throw std::runtime_error(PQerrorMessage(direct));
    // The glossary's own look-up statement (server/directory/doc_glossary.cc).
    Check(PQprepare(direct, "lookup",
                    "select s.n, g.system_id from unnest(string_to_array($1, ' '))"
                    " with ordinality s (word, n) join doc_glossary g on g.word = s.word",
                    1, nullptr),
          PGRES_COMMAND_OK);

    std::vector<double> packing, lookup;  // ms per round
    uint32_t x = 38;
    std::size_t distinct = 0, found = 0;
    for (int round = 0; round < kRounds; ++round) {
      const std::string text = Text(round, x);
      const std::string stems = DistinctStems(text);
      distinct = std::count(stems.begin(), stems.end(), ' ') + 1;
      // The packing runs as clients run it: inside the session's transaction.
      talvex::db::Query open(session.get());
      open.SetSQL("update doc_folders_forest set parent = parent where docfolder_id = -1");
      open.Execute();
      Clock::time_point start = Clock::now();
      if (packer.PackText(text).empty()) throw std::runtime_error("nothing packed");
      packing.push_back(Since(start));
      session->Commit();

      Check(PQexec(direct, "begin"), PGRES_COMMAND_OK);
      start = Clock::now();
      const char* values[] = {stems.c_str()};
      PGresult* rows = PQexecPrepared(direct, "lookup", 1, values, nullptr, nullptr, 0);
      found = static_cast<std::size_t>(PQntuples(rows));
      std::vector<long> ids(distinct);
      for (int r = 0; r < PQntuples(rows); ++r) {
        ids[std::atol(PQgetvalue(rows, r, 0)) - 1] = std::atol(PQgetvalue(rows, r, 1));
      }
      Check(rows, PGRES_TUPLES_OK);
      lookup.push_back(Since(start));
      Check(PQexec(direct, "commit"), PGRES_COMMAND_OK);
    }
    PQfinish(direct);

    const double pack_ms = Median(packing), lookup_ms = Median(lookup);
    const double pack_rate = kWords / (pack_ms / 1000), lookup_rate = kWords / (lookup_ms / 1000);
    std::printf("text: %d words, %zu distinct stems (%d new per text), glossary %d stems\n",
                kWords, distinct, kNewPerText, kGlossaryStems);
    std::printf("packing (stems, look-up, insert of the new ones, commit): %.1f ms, %.0f words/s\n",
                pack_ms, pack_rate);
    std::printf("direct prepared look-up of the distinct stems (%zu found): %.1f ms, %.0f words/s\n",
                found, lookup_ms, lookup_rate);
    std::printf("packing / look-up: %.2f (goal: at least 0.50)\n", pack_rate / lookup_rate);
    return failures == 0 ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "fulltext_bench: %s\n", e.what());
    return 1;
  }
}
