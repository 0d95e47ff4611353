#pragma once
// The statements on formalized document values that the kernel and the document forms object
// both run, each object embedding one set in its own statements (the table "forms", checked
// against the schema by server/tests' statement check).
#include <vector>

#include "platform/db/query.h"

namespace talvex::forms {

struct ValueStatements {
  ValueStatements();

  // Every statement of the set.
  std::vector<db::Query*> All();

  // A direct reference of DOCUMENT_ID's property DOCPROP_ID to DOC_PROP_VALUE.
  db::Query qDocFInsertRefValue;
  // A document's values of one repeat (DOCUMENT_ID, REPEAT): -1 holds calculated ones.
  db::Query qDocFDeleteCalcValues;
};

}  // namespace talvex::forms
