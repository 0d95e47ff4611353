// Full-text search texts from outside (first byte: how the rest is read), packed into a text
// query and translated as a search does: only the refusal of a too large text or of the
// translator may end one.
//   even: a user's search text, packed (odd second bit: all words) and translated;
//   odd:  a packed query as it is, translated.
// An accepted query writes its tsquery and condition; they must balance their parentheses.
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>

#include "server/fulltext/contains_query.h"
#include "server/fulltext/glossary.h"
#include "server/fulltext/text_packer.h"

namespace {

using namespace talvex::fulltext;

// Every stem known but those whose hash is divisible by 7 ("00000"); a Latin word's stripped
// and whole forms usually differ, so "=" is made too.
class HashGlossary final : public Glossary {
 public:
  GlossaryIds LookUp(const std::vector<std::string>& stems) override {
    GlossaryIds ids;
    for (const std::string& stem : stems) {
      const std::size_t h = std::hash<std::string>{}(stem);
      ids.push_back(h % 7 == 0 ? 0 : static_cast<int64_t>(h % 2000000000) + 1);
    }
    return ids;
  }
  GlossaryIds Insert(const std::vector<std::string>& stems) override { return LookUp(stems); }
};

void RequireBalanced(const std::string& text) {
  long open = 0;
  for (const char c : text) {
    if (c == '(') ++open;
    if (c == ')' && --open < 0) std::abort();
  }
  if (open != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  std::string query(reinterpret_cast<const char*>(data) + 1, size - 1);
  try {
    if (mode % 2 == 0) {
      HashGlossary glossary;
      TextPacker packer(glossary, [](const std::string&) {});
      query = packer.PackSearchQuery(query);
      if (query.empty()) return 0;
      if (mode & 2) query = JoinWordsWithAnd(query);
    }
    const ContainsQuery contains(query);
    RequireBalanced(contains.TsQuery());
    RequireBalanced(contains.Condition("c", "P"));
    if (contains.Patterns().empty()) std::abort();
    (void)contains.PatternArray();
  } catch (const ContainsRefused&) {
  }
  return 0;
}
