#pragma once
// The calculation steps that the kernel and the document forms object share around
// DOCF_CALC_CALL_STACK_COVER and PKG_VALUES: the call stack's checks, the calculation
// functions of a kind and a computed (VIEW) property's rows. Each object adds its own protocol
// lines, statuses and failure steps.
#include <cstdint>

#include "platform/db/query.h"
#include "platform/variant/variant.h"

namespace talvex::db {
class ObjectValue;
}

namespace talvex::core {
class TDocfCalcCallStackCover;
}

namespace talvex::forms {

// Throws "pkgDocfCalcCallStackCover not created" without a wrapper, and
// "pkgDocfCalcCallStackCover.CallStack not created" while call_stack is not above 0.
void RequireCalcStack(const core::TDocfCalcCallStackCover* wrapper, int32_t call_stack);

// QGetFunctionList (of DocumentStatements) for dockind_id, closed afterwards, as a compressed
// table [docprop_name, dockind_id, docprop_id, the script's text before its first "|" (all of
// it without one), docprop_kind]. Throws what the database throws.
Variant FunctionList(db::Query& q, int32_t dockind_id);

// The elements of DOCF_GET_VIEW_FIELD (T_DOCF_PROP_VALUES), NULL ones skipped, as a
// compressed table of their three texts "doc_prop_value#multi_0" to "#multi_2".
Variant ViewFieldList(const db::ObjectValue& values);

}  // namespace talvex::forms
