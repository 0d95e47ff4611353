#pragma once
// The resources object's statements: the set "resources" (resources_statements.cc), each
// entry named after the component of the object's form it stands for. Checked against the
// schema by server/tests' statement check.
#include "platform/db/statement_set.h"

namespace talvex::directory {

const db::StatementSet& ResourcesStatements();

}  // namespace talvex::directory
