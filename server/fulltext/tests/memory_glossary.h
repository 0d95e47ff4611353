#pragma once
// A glossary in memory with ids fixed by the test, for packing without a database: it counts
// look-ups and insert rounds (each a commit of the database glossary) and can be made to fail.
#include <stdexcept>
#include <string>
#include <vector>

#include "server/fulltext/glossary.h"

namespace talvex::fulltext::testing {

class MemoryGlossary final : public Glossary {
 public:
  explicit MemoryGlossary(GlossaryIds ids = {}, int64_t next_id = 1000)
      : ids_(std::move(ids)), next_id_(next_id) {}

  GlossaryIds LookUp(const std::vector<std::string>& stems) override {
    ++lookups;
    if (fail_lookups) throw std::runtime_error("lookup failed");
    GlossaryIds found;
    for (const std::string& stem : stems) {
      if (auto it = ids_.find(stem); it != ids_.end()) found.insert(*it);
    }
    return found;
  }
  GlossaryIds Insert(const std::vector<std::string>& stems) override {
    if (fail_inserts) throw std::runtime_error("insert failed");
    ++insert_rounds;
    inserted.insert(inserted.end(), stems.begin(), stems.end());
    GlossaryIds added;
    for (const std::string& stem : stems) added[stem] = ids_[stem] = next_id_++;
    return added;
  }

  const GlossaryIds& ids() const { return ids_; }

  int lookups = 0;
  int insert_rounds = 0;
  std::vector<std::string> inserted;  // in the order the rounds gave them
  bool fail_lookups = false;
  bool fail_inserts = false;

 private:
  GlossaryIds ids_;
  int64_t next_id_;
};

}  // namespace talvex::fulltext::testing
