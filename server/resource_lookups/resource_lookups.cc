/*
 * Runs the resource and unit lookups, each through a statement named in the shared set kLookups.
 * Prepare defines the named statement on a Query and attaches the caller's session; the lookup
 * then binds its variables, executes, and answers a status plus a failure line. Each lookup
 * catches std::exception and turns it into its own status, so no exception leaves these functions.
 * The two tree lookups hand their rows to core::QueryToAnyArray, which fills the caller's Variant.
 */
#include "server/resource_lookups/resource_lookups.h"

#include <exception>
#include <stdexcept>

#include "platform/db/query.h"
#include "platform/db/statement_set.h"
#include "platform/db/tree_walk.h"
#include "server/core/packages/pkg_hierarchy.h"
#include "server/core/tables/query_table.h"

namespace talvex::resource_lookups {
namespace {

using db::otInteger;
using db::otString;

// Statuses: 0 is success, -1 is nothing found or a failure that writes no line, and each lookup
// whose failure writes a line has its own code.
constexpr int32_t kOk = 0;
constexpr int32_t kNotFound = -1;
constexpr int32_t kResourceIdFailure = -1102;
constexpr int32_t kResourceListFailure = -1105;

// Each tree statement appends a select on tree that uses level and walk_order, so the TreeWalk
// prefix must supply those columns. A BOTTOM below 1 selects no units. In the resource walk, an
// empty DESCR starts at rs_id 0, and the `rs_parent is not null` filter drops the row with a NULL
// parent.
const db::StatementSet kLookups("resource lookups", {
    {"qGetResourceID",
     "select docprop_id from doc_kind_properties where docprop_descr = :DESCR"
     " and dockind_id = (select min(value_id) from vocabs"
     " where vocab_id = get_vocab_id('Doc_Kind') and value = 'RESOURCE$')",
     {{"DESCR", otString}}},
    // The unit -1 (a parameter's unit until the client gives one) is no list's.
    {"qGetSortedMUList",
     db::TreeWalk("measuring_unit", "v.mu_id, v.mu_name, v.pattern, v.parent, v.mu_descr",
                  "mu_id", "parent", "v.parent = 0 and v.mu_id > 0") +
         "select mu_id, mu_name, pattern, parent, mu_descr from tree"
         " where level between 1 and :BOTTOM order by walk_order",
     {{"BOTTOM", otInteger}}},
    // The start is bound, never written into the text: the empty text binds as NULL.
    {"QGetResourceList",
     db::TreeWalk("resources", "v.rs_id, v.rs_parent, v.name, v.enterprise_group, v.descr",
                  "rs_id", "rs_parent", "(v.descr = :DESCR or (v.rs_id = 0 and :DESCR is null))") +
         "select rs_id, rs_parent, name, enterprise_group, descr from tree"
         " where rs_parent is not null order by walk_order",
     {{"DESCR", otString}}},
});

// A query of the set on `session`; a null session fails as a statement on a lost one does.
void Prepare(db::Query& q, db::Session* session, const char* name) {
  // The statement text and its variable types come from kLookups by name.
  kLookups.Define(q, name);
  q.SetSession(session);
}

}  // namespace

Answer GetResourceIDByDescr(db::Session* session, const std::string& descr,
                            int32_t& resource_id) {
  // This is set before the try, so both the no-row case and a failure thrown before the assignment
  // leave -1.
  resource_id = kNotFound;
  try {
    db::Query q;
    Prepare(q, session, "qGetResourceID");
    q.SetVariable("DESCR", descr);
    q.Execute();
    // No row answers -1 with no line, unlike an exception, which answers -1102.
    if (q.Eof()) return {kNotFound, ""};
    resource_id = static_cast<int32_t>(q.Field(0).AsInteger());
    return {kOk, ""};
  } catch (const std::exception& e) {
    return {kResourceIdFailure, std::string("1102. SQL Не могу добавить единицу измерения : ") +
                                    e.what()};
  }
}

Answer GetSortedMUList(db::Session* session, int32_t level, Variant& list) {
  try {
    db::Query q;
    Prepare(q, session, "qGetSortedMUList");
    q.SetVariable("BOTTOM", level);
    // QueryToAnyArray's result is dropped here, so success is always 0, whereas GetResourceList
    // answers that result as its status.
    core::QueryToAnyArray(q, list);
    return {kOk, ""};
  } catch (const std::exception& e) {
    // The failure line is the bare error text, with no numbered prefix.
    return {kNotFound, e.what()};
  }
}

Answer GetResourceList(db::Session* session, const std::string& start_parent, Variant& list) {
  try {
    db::Query q;
    Prepare(q, session, "QGetResourceList");
    q.SetVariable("DESCR", start_parent);  // empty: the whole tree from the root
    // The status is whatever QueryToAnyArray returns.
    return {core::QueryToAnyArray(q, list), ""};
  } catch (const std::exception& e) {
    return {kResourceListFailure,
            std::string("1105. SQL Не могу получить список ресурсов : ") + e.what()};
  }
}

Answer GetResTreeMaskedDisplayValue(core::TPkgHierarchy* hierarchy, const std::string& descr,
                                    const std::string& tdescr, int32_t binary_mask,
                                    std::string& display) {
  try {
    // The throw is caught just below, so a null wrapper ends like any GetResourceName failure: -1
    // and no line.
    if (hierarchy == nullptr) throw std::runtime_error("no PKG_HIERARCHY wrapper");
    display = hierarchy->GetResourceName(descr, tdescr, "/", binary_mask);
    return {kOk, ""};
  } catch (const std::exception&) {
    return {kNotFound, ""};  // the client shows its own text; nothing is logged
  }
}

}  // namespace talvex::resource_lookups
