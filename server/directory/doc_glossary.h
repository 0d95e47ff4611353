#pragma once
// The glossary of the full-text packing in the table doc_glossary, on the client's "Kernel"
// session (fulltext::Glossary). A text's stems are looked up in one statement; the missing
// ones are inserted in one statement, in ascending order, each meeting a stem another client
// has just added taking that stem's id (the unique index: the insert waits for the other
// client's commit, does nothing for that stem, and a look-up of its own then finds it), and the
// session is committed once, which commits whatever else the client has pending on it.
//
// Threads: one caller at a time (the object's).
#include <memory>
#include <string>
#include <vector>

#include "platform/db/query.h"
#include "server/fulltext/glossary.h"

namespace talvex::db {
class Session;
}

namespace talvex::directory {

class DocGlossary final : public fulltext::Glossary {
 public:
  explicit DocGlossary(std::shared_ptr<db::Session> session);

  // Stems hold no blank (they are words' parts): the statements take them blank-separated, in
  // the ascending order the interface asks for (Insert finds its rows' positions so).
  fulltext::GlossaryIds LookUp(const std::vector<std::string>& stems) override;
  fulltext::GlossaryIds Insert(const std::vector<std::string>& stems) override;

 private:
  std::shared_ptr<db::Session> session_;
  db::Query lookup_, insert_;  // prepared once, run for every text
};

}  // namespace talvex::directory
