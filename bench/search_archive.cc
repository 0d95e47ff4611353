#include "bench/search_archive.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/search_words.h"
#include "platform/db/query.h"
#include "platform/db/session.h"

namespace talvex::bench {
namespace {

constexpr int kDescrWords = 12, kContentWords = 40;
constexpr int kChunk = 10000;
// The phrases and the rare word go into documents among the first 100,000 only: both sizes
// hold the same hits, so that their pages show the same rows.
constexpr int kPlantedAmong = 100000, kPlantEvery = 1000, kRareEvery = 5000;

void Exec(db::Session& db, const std::string& sql) {
  db::Query q(&db);
  q.SetSQL(sql);
  q.Execute();
}

// A text's words: its packed form, and its lexemes as packed_codes makes them (the codes and
// each adjacent pair joined by '.').
struct Packed {
  std::string pack, lexemes;
};
Packed Pack(const std::vector<int>& ranks) {
  const std::vector<std::string>& codes = RankCodes();
  Packed p;
  for (std::size_t i = 0; i < ranks.size(); ++i) {
    p.pack += (i ? " " : "") + codes[ranks[i]];
    p.lexemes += (i ? " " : "") + codes[ranks[i]];
    if (i > 0) p.lexemes += " " + codes[ranks[i - 1]] + "." + codes[ranks[i]];
  }
  return p;
}

// `count` ranks drawn with the skew, never kRareWord, never B after A nor D after C.
std::vector<int> Draw(int count, uint32_t& x) {
  static const SkewedRanks skewed;
  std::vector<int> ranks;
  while (static_cast<int>(ranks.size()) < count) {
    const int r = skewed.Draw(x);
    if (r == kRareWord) continue;
    if (!ranks.empty() && ((ranks.back() == kPairA && r == kPairB) || (ranks.back() == kTripleC && r == kTripleD))) {
      continue;
    }
    ranks.push_back(r);
  }
  return ranks;
}

// The phrase planted into document `d`'s contents, if any.
std::vector<int> PlantedPhrase(int d) {
  if (d > kPlantedAmong) return {};
  switch (d % kPlantEvery) {
    case 0: return {kPairA, kPairB};
    case 250: return {kPairA, kRareMix};
    case 500: return {kTripleC, kTripleD, kTripleE};
    case 750: return {kRareLead, kTripleC, kTripleD};
    default: return {};
  }
}

void InsertChunk(db::Session& owner, int first, int last, uint32_t& x) {
  std::string descr, descr_pack, descr_lex, content_pack, content_lex;
  for (int d = first + 1; d <= last; ++d) {
    std::vector<int> description = Draw(kDescrWords, x);
    if (d <= kPlantedAmong && d % kRareEvery == 1234) description[0] = kRareWord;
    std::vector<int> content = Draw(kContentWords, x);
    const std::vector<int> phrase = PlantedPhrase(d);
    if (!phrase.empty()) {
      const std::size_t at = NextRandom(x) % (kContentWords - phrase.size() + 1);
      std::copy(phrase.begin(), phrase.end(), content.begin() + at);
    }
    const Packed dp = Pack(description), cp = Pack(content);
    const char* sep = d > first + 1 ? "|" : "";
    descr += sep;
    for (std::size_t i = 0; i < description.size(); ++i) descr += (i ? " " : "") + Root(description[i]);
    descr_pack += sep + dp.pack;
    descr_lex += sep + dp.lexemes;
    content_pack += sep + cp.pack;
    content_lex += sep + cp.lexemes;
  }
  db::Query insert(&owner);
  insert.SetSQL(
      "insert into documents_tree (document_id, parent, doc_name, doc_descr, doc_descr_pack, doc_content_pack,"
      " doc_descr_codes, doc_content_codes) select " + std::to_string(first) + " + n, 0, 'doc', d, dp, cp,"
      " array_to_tsvector(string_to_array(dl, ' ')), array_to_tsvector(string_to_array(cl, ' '))"
      " from unnest(string_to_array(:DESCR, '|'), string_to_array(:DESCR_PACK, '|'), string_to_array(:DESCR_LEX, '|'),"
      " string_to_array(:CONTENT_PACK, '|'), string_to_array(:CONTENT_LEX, '|')) with ordinality s (d, dp, dl, cp, cl, n)");
  for (const auto& [name, value] : {std::pair<const char*, const std::string*>{"DESCR", &descr},
                                    {"DESCR_PACK", &descr_pack},
                                    {"DESCR_LEX", &descr_lex},
                                    {"CONTENT_PACK", &content_pack},
                                    {"CONTENT_LEX", &content_lex}}) {
    insert.DeclareVariable(name, db::otString);
    insert.SetVariable(name, *value);
  }
  insert.Execute();
}

constexpr const char* kTextIndexes[][2] = {{"documents_tree_descr_codes", "doc_descr_codes"},
                                           {"documents_tree_content_codes", "doc_content_codes"}};

}  // namespace

void MakeArchiveFolders(db::Session& owner) {
  const std::string first = std::to_string(kFirstArchiveFolder);
  Exec(owner, "insert into doc_folders_forest (docfolder_id, parent, docfolder_name) select " + first +
                  " + g, 1002, 'Архив ' || g from generate_series(0, " + std::to_string(kArchiveFolders - 1) + ") g");
  // Every kArchiveFolders / kUserFolders-th folder, from the first.
  Exec(owner, "insert into doc_permissions (docfolder_id, ct_item_id, allow, deny) select " + first +
                  " + g * " + std::to_string(kArchiveFolders / kUserFolders) + ", " +
                  std::to_string(kArchiveUser) + ", 255, 0 from generate_series(0, " +
                  std::to_string(kUserFolders - 1) + ") g");
  owner.Commit();
}

void GrowArchive(db::Session& owner, int first, int last) {
  uint32_t x = 74u + static_cast<uint32_t>(first);
  Exec(owner, "set maintenance_work_mem = '512MB'");
  Exec(owner, "alter table documents_tree disable trigger documents_tree_codes");
  for (const auto& index : kTextIndexes) Exec(owner, std::string("drop index ") + index[0]);
  for (int from = first; from < last; from += kChunk) InsertChunk(owner, from, std::min(from + kChunk, last), x);
  Exec(owner, "alter table documents_tree enable trigger documents_tree_codes");
  for (const auto& index : kTextIndexes) {
    Exec(owner, std::string("create index ") + index[0] + " on documents_tree using gin (" + index[1] + ")");
  }
  db::Query check(&owner);
  check.SetSQL("select count(*) from (select * from documents_tree where document_id > " + std::to_string(first) +
               " order by document_id limit 2000) s where doc_descr_codes is distinct from packed_codes(doc_descr_pack)"
               " or doc_content_codes is distinct from packed_codes(doc_content_pack)");
  check.Execute();
  if (check.Field(0).AsInteger() != 0) throw std::runtime_error("the generated codes are not packed_codes'");

  // The archive event's folder by a multiplicative hash of the document's number, so that the
  // documents planted at regular numbers spread over the folders.
  const std::string range = " from documents_tree where document_id > " + std::to_string(first) +
                            " and document_id <= " + std::to_string(last);
  Exec(owner,
       "insert into doc_events (doceventkind_id, document_id, dockind_id, docfolder_id, event_user, settled, history)"
       " select (select get_doceventkind_id('created')), document_id, null::integer, " +
           std::to_string(kFirstArchiveFolder) + " + (document_id::bigint * 2654435761 % 4294967296 / 4096) % " +
           std::to_string(kArchiveFolders) + ", 1002, 0, 0" + range +
           " union all select case document_id / 4 % 3 when 0 then (select get_doceventkind_id('received'))"
           " when 1 then (select get_doceventkind_id('sent')) else (select get_doceventkind_id('deleted')) end,"
           " document_id, null::integer, null::integer, (array[1002, 2001, 2002, 2003, 2004, 2005, 2006])[document_id / 12 % 7 + 1], 0, 0" +
           range + " and document_id % 4 = 0");
  Exec(owner, "analyze");
  owner.Commit();
}

}  // namespace talvex::bench
