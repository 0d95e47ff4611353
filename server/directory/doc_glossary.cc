#include "server/directory/doc_glossary.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "platform/db/session.h"
#include "platform/db/statement_set.h"

namespace talvex::directory {
namespace {

using db::otString;

const db::StatementSet kGlossary("glossary", {
    // Each stem's position (from 1) and id; a stem the glossary lacks gives no row.
    {"LookUp",
     "select s.n, g.system_id from unnest(string_to_array(:WORDS, ' ')) with ordinality s (word, n)"
     " join doc_glossary g on g.word = s.word",
     {{"WORDS", otString}}},
    // One order for every client, so that two adding the same stems never wait for each other
    // crosswise. The stems it adds come back; one another client has just added is left out.
    {"Insert",
     "insert into doc_glossary (word)"
     " select s.word from unnest(string_to_array(:WORDS, ' ')) s (word)"
     " order by s.word on conflict (word) do nothing returning word, system_id",
     {{"WORDS", otString}}},
});

std::string Joined(const std::vector<std::string>& stems) {
  std::string joined;
  for (const std::string& stem : stems) {
    if (stem.empty() || stem.find(' ') != std::string::npos) {
      throw std::invalid_argument("Недопустимая основа слова: '" + stem + "'");
    }
    if (!joined.empty()) joined += ' ';
    joined += stem;
  }
  return joined;
}

}  // namespace

DocGlossary::DocGlossary(std::shared_ptr<db::Session> session)
    : session_(std::move(session)), lookup_(session_.get()), insert_(session_.get()) {
  kGlossary.Define(lookup_, "LookUp");
  kGlossary.Define(insert_, "Insert");
}

fulltext::GlossaryIds DocGlossary::LookUp(const std::vector<std::string>& stems) {
  fulltext::GlossaryIds ids(stems.size(), 0);
  if (stems.empty()) return ids;
  lookup_.SetVariable("WORDS", Joined(stems));
  lookup_.Execute();
  for (; !lookup_.Eof(); lookup_.Next()) {
    const int64_t n = lookup_.Field(0).AsInteger();
    if (n < 1 || n > static_cast<int64_t>(ids.size())) throw std::out_of_range("glossary position");
    ids[static_cast<std::size_t>(n - 1)] = lookup_.Field(1).AsInteger();
  }
  lookup_.Close();
  return ids;
}

fulltext::GlossaryIds DocGlossary::Insert(const std::vector<std::string>& stems) {
  fulltext::GlossaryIds ids(stems.size(), 0);
  if (stems.empty()) return ids;
  insert_.SetVariable("WORDS", Joined(stems));
  insert_.Execute();
  for (; !insert_.Eof(); insert_.Next()) {
    const std::string word = insert_.Field(0).AsString();
    const auto at = std::lower_bound(stems.begin(), stems.end(), word);
    if (at == stems.end() || *at != word) throw std::logic_error("glossary: a stem not asked for");
    ids[static_cast<std::size_t>(at - stems.begin())] = insert_.Field(1).AsInteger();
  }
  insert_.Close();
  // Stems other clients added while the insert waited for them: a statement of its own sees
  // them committed.
  std::vector<std::size_t> positions;
  std::vector<std::string> taken;
  for (std::size_t k = 0; k < stems.size(); ++k) {
    if (ids[k] != 0) continue;
    positions.push_back(k);
    taken.push_back(stems[k]);
  }
  if (!taken.empty()) {
    const fulltext::GlossaryIds found = LookUp(taken);
    for (std::size_t k = 0; k < positions.size(); ++k) ids[positions[k]] = found[k];
  }
  session_->Commit();
  return ids;
}

}  // namespace talvex::directory
