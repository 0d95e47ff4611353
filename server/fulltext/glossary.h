#pragma once
// The glossary: one id per stem. The documents object keeps it in the table doc_glossary
// (server/directory/doc_glossary.h); tests keep one in memory. Stems travel in UTF-8; ids are
// positive, and 0 stands for a stem the glossary lacks.
#include <cstdint>
#include <string>
#include <vector>

namespace talvex::fulltext {

// Ids by the position of their stems.
using GlossaryIds = std::vector<int64_t>;

class Glossary {
 public:
  virtual ~Glossary() = default;

  // The id of each of `stems` (distinct, in ascending order), 0 for those it lacks. Throws on
  // failure.
  virtual GlossaryIds LookUp(const std::vector<std::string>& stems) = 0;
  // Adds `stems` (distinct, in ascending order, none held at the last look-up) and makes the
  // addition lasting; answers the id of each, that of a stem another client added meanwhile
  // included. Throws on failure.
  virtual GlossaryIds Insert(const std::vector<std::string>& stems) = 0;
};

}  // namespace talvex::fulltext
