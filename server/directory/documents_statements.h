#pragma once
// The documents object's statements of its user and folder trees, mailboxes and event chain:
// the set "documents" (documents_statements.cc), each entry named after the component of the
// object's form it stands for. The steps it shares with the kernel are server/archive's.
// Checked against the schema by server/tests' statement check.
#include "platform/db/statement_set.h"

namespace talvex::directory {

const db::StatementSet& DocumentsStatements();

}  // namespace talvex::directory
