#pragma once
// The resources object's statements: the set "resources" (resources_statements.cc), each
// entry named after the component of the object's form it stands for. Checked against the
// schema by server/tests' statement check.
#include <vector>

#include "platform/db/statement_set.h"

namespace talvex::directory {

const db::StatementSet& ResourcesStatements();

// The parts of the set.
namespace statements {

// The head entry of a parameter p's permitted values in 'Res_values' (named by the
// parameter's id), 0 when it has none.
inline constexpr char kCanValue[] =
    "coalesce((select min(v.value_id) from vocabs v where v.vocab_id = get_vocab_id('Res_values')"
    " and v.parent = 0 and v.name = cast(p.param_id as varchar)), 0)";

// Zones, processes and their parameters, resource groups and theirs, roles, parameter kinds
// and routes (resources_process_statements.cc).
std::vector<db::StatementDef> ProcessModelStatements();

}  // namespace statements
}  // namespace talvex::directory
