#include "server/directory/doc_glossary.h"

#include <stdexcept>
#include <utility>

#include "platform/db/session.h"
#include "platform/db/statement_set.h"

namespace talvex::directory {
namespace {

using db::otString;

const db::StatementSet kGlossary("glossary", {
    {"LookUp",
     "select word, system_id from doc_glossary where word = any(string_to_array(:WORDS, ' '))",
     {{"WORDS", otString}}},
    // One order for every client, so that two adding the same stems never wait for each other
    // crosswise.
    {"Insert",
     "insert into doc_glossary (word)"
     " select s.word from unnest(string_to_array(:WORDS, ' ')) s (word)"
     " order by s.word on conflict (word) do nothing",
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
  fulltext::GlossaryIds ids;
  if (stems.empty()) return ids;
  lookup_.SetVariable("WORDS", Joined(stems));
  lookup_.Execute();
  for (; !lookup_.Eof(); lookup_.Next()) {
    ids.emplace(lookup_.Field(0).AsString(), lookup_.Field(1).AsInteger());
  }
  lookup_.Close();
  return ids;
}

fulltext::GlossaryIds DocGlossary::Insert(const std::vector<std::string>& stems) {
  if (stems.empty()) return {};
  insert_.SetVariable("WORDS", Joined(stems));
  insert_.Execute();
  // A statement of its own: it sees the stems of clients that committed while the insert
  // waited for them.
  fulltext::GlossaryIds ids = LookUp(stems);
  session_->Commit();
  return ids;
}

}  // namespace talvex::directory
