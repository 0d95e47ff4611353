#pragma once
// The navigator, the property lists and the kinds a reference property allows, as the kernel
// and the document forms object both build them. Each object gives its statements (on its
// current session), its DOCUMENTS wrapper, the session a reference's kinds are read on, its
// protocol writer and its row layout, and keeps its own sessions and statuses around them.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/core/tables/any_array.h"
#include "server/forms/navigator_statements.h"

namespace talvex::core {
class TDocumentsPackage;
}

namespace talvex::forms {

inline constexpr int32_t kReferenceProperty = 9;       // to documents of listed kinds
inline constexpr int32_t kBackReferenceProperty = 12;  // to the kind its object names

// What the steps need of the object that runs them.
struct NavigatorSteps {
  NavigatorStatements& statements;
  core::TDocumentsPackage& documents;
  db::Session& kinds_session;  // where a reference's allowed kinds are read
  std::function<void(const std::string&)> protocol;  // a line into the client's protocol
};

// 1 when documents of the child kind may be put under documents of the parent kind; 0 when
// a back reference forbids it or the check fails (written to the server log and protocol).
int32_t DocKindCanLink(const NavigatorSteps& steps, int32_t parent, int32_t child);

// A kind a reference property allows: its id, shown name and filter text.
struct ListedKind {
  int32_t id;
  std::string descr, filter;
};
// The kinds of the property's 'Doc_RefKind' entry that qDocFNavGetRefInfo keeps, read on
// `session`. Throws when the property has no entry; with `lenient` a failure while reading
// the rows only ends the list.
std::vector<ListedKind> ListedKinds(int32_t docprop_id, db::Session& session, bool lenient);

// Declares the five columns of a property list's allowed kinds (id, name, permission byte,
// link flag under parent_kind, filter) and fills them for a reference or a back reference;
// other kinds leave it empty. Throws what the database throws.
void FillPropertyKinds(const NavigatorSteps& steps, core::TAnyArray& kinds, int32_t docprop_kind,
                       int32_t docprop_id, const std::string& object, int32_t parent_kind);

// One row of the navigator, which each object lays out its own way.
struct NavigatorRow {
  int32_t id = 0;        // a kind or document, or minus a property
  int32_t parent = 0;    // the row above (0 for the root)
  int32_t type = 0;      // 0 kind or document, 1 reference or other property, 2 back reference
  std::string caption = {};
  int32_t kind = -1;     // the node's kind; -1 for a property
  int32_t context = -1;  // the kind or document the node was reached from; -1 for a property
  int32_t permission = 0;
  std::string system_name = {};
  int32_t number = 0;    // the kind tree's running number of its kind node
  // A kind tree's property that is no reference: its object text and kind.
  std::string object = {};
  int32_t property_kind = 0;
};
struct NavigatorLayout {
  std::vector<uint8_t> columns;
  int targets_column;  // the nested column of a property's target kinds
  std::function<std::vector<core::AnyArrayArg>(const NavigatorRow&)> cells;  // 0 for targets
};

// The tree of document_id (above 0) or else of dockind_id, one level below the root, as one
// flat list. Failures inside a node are written into the protocol with their "778." line and
// end that step; the subtrees collected before still follow.
core::TAnyArray BuildNavigator(const NavigatorSteps& steps, const NavigatorLayout& layout,
                               int32_t document_id, int32_t dockind_id);

// The properties of type_id that a document in its status may read (the status "created"
// when it has none), with their allowed kinds in column 19; `with_rule` adds DOCPROP_RULE as a
// 22nd column. Throws what the database throws.
core::TAnyArray DocumentPropertyList(const NavigatorSteps& steps, int32_t type_id,
                                     int32_t document_id, bool with_rule);

// The rows of the resource package's property cursor by position, field 1 left out, with the
// allowed kinds in column 22; `with_last_field` adds field 23 after them. Throws what the
// database throws.
core::TAnyArray ResourcePropertyList(const NavigatorSteps& steps, db::Query& cursor,
                                     int32_t type_id, bool with_last_field);

// The kinds a property allows for the user's reading (DOCKIND_ID, DOCKIND_DESCR,
// DOCKIND_FILTER), read on `session`; none when it allows none or is no reference.
std::optional<core::TAnyArray> RefDocKinds(db::Session& session, int32_t docprop_id);

}  // namespace talvex::forms
