#pragma once
// A glossary in memory with ids fixed by the test, for packing without a database: it counts
// look-ups and insert rounds (each a commit of the database glossary), keeps what it was asked
// to add, and can be made to fail.
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "server/fulltext/glossary.h"

namespace talvex::fulltext::testing {

class MemoryGlossary final : public Glossary {
 public:
  explicit MemoryGlossary(std::map<std::string, int64_t> ids = {}, int64_t next_id = 1000)
      : ids_(std::move(ids)), next_id_(next_id) {}

  GlossaryIds LookUp(const std::vector<std::string>& stems) override {
    ++lookups;
    if (fail_lookups) throw std::runtime_error("lookup failed");
    GlossaryIds found;
    for (const std::string& stem : stems) {
      const auto it = ids_.find(stem);
      found.push_back(it == ids_.end() ? 0 : it->second);
    }
    return found;
  }
  GlossaryIds Insert(const std::vector<std::string>& stems) override {
    if (fail_inserts) throw std::runtime_error("insert failed");
    ++insert_rounds;
    inserted.insert(inserted.end(), stems.begin(), stems.end());
    GlossaryIds added;
    for (const std::string& stem : stems) added.push_back(ids_[stem] = next_id_++);
    return added;
  }

  int lookups = 0;
  int insert_rounds = 0;
  std::vector<std::string> inserted;  // in the order the rounds gave them
  bool fail_lookups = false;
  bool fail_inserts = false;

 private:
  std::map<std::string, int64_t> ids_;
  int64_t next_id_;
};

}  // namespace talvex::fulltext::testing
