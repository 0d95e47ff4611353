#pragma once
// The statements of the XML exchange's protocols, which the kernel and the document forms
// object both run. Each object embeds one set in its own statements (so they follow its
// current session); the table "forms xml" is checked against the schema by server/tests'
// statement check.
#include <vector>

#include "platform/db/query.h"

namespace talvex::forms {

struct XmlStatements {
  XmlStatements();

  // Every statement of the set.
  std::vector<db::Query*> All();

  // The traced and running rows of a job (JOB_ID): job, timestamp text, message, without
  // duplicates, oldest first.
  db::Query qDocFGetJobStatistic;
  // The protocol rows of the XML exchange XML_MODE (a job number), newest first: root, path,
  // timestamp text, message.
  db::Query qDocFGetXMLStatistic;
};

}  // namespace talvex::forms
