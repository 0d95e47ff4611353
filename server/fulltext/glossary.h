#pragma once
// The glossary: one id per stem. The documents object keeps it in the table doc_glossary
// (server/directory/doc_glossary.h); tests keep one in memory. Stems travel in UTF-8.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace talvex::fulltext {

using GlossaryIds = std::map<std::string, int64_t>;

class Glossary {
 public:
  virtual ~Glossary() = default;

  // The ids of those of `stems` (distinct) that the glossary holds. Throws on failure.
  virtual GlossaryIds LookUp(const std::vector<std::string>& stems) = 0;
  // Adds `stems` (distinct, in ascending order, none held at the last look-up) and makes the
  // addition lasting; answers the id of each, that of a stem another client added meanwhile
  // included. Throws on failure.
  virtual GlossaryIds Insert(const std::vector<std::string>& stems) = 0;
};

}  // namespace talvex::fulltext
