/*
 * Builds the forms navigator as one flat table whose rows are linked by parent ids, and builds the
 * property lists with their allowed target kinds. BuildNavigator hands a Navigator node step to
 * WalkBranch. WalkBranch adds the root node and its property rows, then adds each target below its
 * property, using the property's negated id as the parent. Kind trees show each property's allowed
 * kinds, while document trees show the documents that are actually referenced. Statements come
 * from the caller's NavigatorSteps and are reopened for each read. Node failures go to the
 * protocol, whereas the list builders let database errors propagate to their caller.
 */
#include "server/forms/navigator.h"

#include <exception>
#include <initializer_list>
#include <string_view>
#include <utility>

#include "platform/db/query.h"
#include "server/core/log/log_file.h"
#include "server/core/packages/documents_package.h"
#include "server/forms/back_reference.h"
#include "server/forms/kind_permissions.h"

namespace talvex::forms {
namespace {

// Both navigator lines share the 778 number. The no-data line is written when a node's kind or
// document has no row.
constexpr char kNavigatorFailure[] =
    "778. SQL ошибка при построении навигатора формализованного документа : ";
constexpr char kNavigatorNoData[] =
    "778. SQL ошибка при построении навигатора формализованного документа"
    "(нет данных об идентификаторе типа документа)";
constexpr char kNoName[] = "[без названия]";

constexpr int32_t kNodeItem = 0;
constexpr int32_t kPropertyItem = 1;
constexpr int32_t kBackReferenceItem = 2;

// Shown in place of an empty name, so no property or document row is left with a blank caption.
std::string Caption(std::string name) { return name.empty() ? kNoName : name; }

int32_t Int(const db::Value& value) { return static_cast<int32_t>(value.AsInteger()); }

// Runs `query` afresh with these variables.
void Reopen(db::Query& query,
            std::initializer_list<std::pair<std::string_view, db::Value>> variables) {
  // Closing first lets a query run again even when its last read returned early at Eof or threw
  // before reaching its own Close.
  query.Close();
  for (const auto& [name, value] : variables) query.SetVariable(name, value);
  query.Execute();
}

// A property node and the kinds or documents that come under it.
struct Branch {
  // The property's positive id. Its child nodes take -docprop_id as their parent so that they
  // match the property's row id.
  int32_t docprop_id;
  std::vector<int32_t> ids;
};

// Builds the rows of one node (and its properties when asked) and names its branches.
using NodeStep = std::function<std::vector<Branch>(int32_t id, int32_t parent, int32_t context,
                                                   bool properties)>;

// The node, then one level down each branch's nodes with the property as their parent.
void WalkBranch(const NodeStep& node, int32_t id, int32_t parent, int32_t context,
                int32_t depth) {
  // depth > 0 asks for properties. With depth 1 from BuildNavigator, the children get depth 0, add
  // only their own row and return no branches, so the walk stops there. Example: document 50 with
  // reference property 7 to documents 61 and 62 gives rows 50 (parent 0), -7 (parent 50), and 61
  // and 62 (parent -7, context 50).
  for (const Branch& branch : node(id, parent, context, depth > 0)) {
    for (int32_t child : branch.ids) WalkBranch(node, child, -branch.docprop_id, id, depth - 1);
  }
}

// Collects rows in items_ in the order the nodes are visited. number_ counts kind nodes, and each
// property row copies the count of the kind node it sits under.
class Navigator {
 public:
  Navigator(const NavigatorSteps& steps, const NavigatorLayout& layout)
      : steps_(steps), layout_(layout),
        items_(core::TAnyArray::CreateTyped(layout.columns, core::NullAware::kOn)) {}

  core::TAnyArray& Items() { return items_; }

  std::vector<Branch> KindNode(int32_t kind_id, int32_t parent, int32_t context,
                               bool properties) {
    try {
      db::Query& info = steps_.statements.qDocFNavVGetKindInfo;
      Reopen(info, {{"DOCKIND_ID", kind_id}});
      // A missing kind writes the no-data line and returns no branches, even when properties were
      // asked for.
      if (info.Eof()) {
        steps_.protocol(kNavigatorNoData);
        return {};
      }
      ++number_;
      Add({.id = kind_id, .parent = parent, .caption = info.Field("DOCKIND_DESCR").AsString(),
           .kind = kind_id, .context = context,
           .permission = Int(info.Field("DOCKIND_PERMISSION")),
           .system_name = info.Field("DOCKIND_NAME").AsString(), .number = number_});
      info.Close();
    } catch (const std::exception& e) {
      // A failure while reading the node's own row goes to the protocol, and the property pass
      // below still runs.
      steps_.protocol(kNavigatorFailure + std::string(e.what()));
    }
    std::vector<Branch> branches;
    if (!properties) return branches;
    try {
      db::Query& props = steps_.statements.qDocFNavVGetRefPropsList;
      // The kind tree lists every property of the kind, not only references. Properties that are
      // not references get a row with their object and kind but no branch.
      for (Reopen(props, {{"DOCKIND_ID", kind_id}, {"DOCUMENT_ID", -1}}); !props.Eof();
           props.Next()) {
        const int32_t docprop_id = Int(props.Field("DOCPROP_ID"));
        const int32_t kind = Int(props.Field("DOCPROP_KIND"));
        const std::string object = props.Field("DOCPROP_OBJECT").AsString();
        const std::string descr = props.Field("DOCPROP_DESCR").AsString();
        const bool reference = kind == kReferenceProperty || kind == kBackReferenceProperty;
        // The allowed kinds come first: a reference without its entry adds no row.
        std::vector<ListedKind> allowed;
        if (kind == kReferenceProperty) {
          // ListedKinds throws in Execute when the property has no entry. The catch below then
          // ends the whole property loop, so neither this property nor any later one gets a row.
          allowed = ListedKinds(docprop_id, steps_.kinds_session, true);
        } else if (kind == kBackReferenceProperty) {
          // A back reference's object text names its single target kind, which is shown under the
          // property's description.
          if (std::optional<int32_t> other = BackReferenceKind(object)) {
            allowed.push_back({*other, descr, ""});
          }
        }
        const int32_t row = Add(
            {.id = -docprop_id, .parent = kind_id,
             .type = kind == kBackReferenceProperty ? kBackReferenceItem : kPropertyItem,
             .caption = Caption(props.Field("DOCPROP_NAME").AsString()),
             .permission = Int(props.Field("DOCPROP_PERMISSION")), .system_name = descr,
             .number = number_, .object = reference ? "" : object,
             .property_kind = reference ? 0 : kind});
        if (!reference) continue;
        // The targets go into the row's nested cell, typed here as id and name; the layout's cells
        // function puts 0 in that column.
        core::TAnyArray& targets = items_.GetNested(row, layout_.targets_column);
        targets.SetTypes({core::akInteger, core::akString});
        Branch branch{docprop_id, {}};
        for (const ListedKind& k : allowed) {
          targets.AddRow({k.id, k.descr});
          branch.ids.push_back(k.id);
        }
        // A reference with no allowed kinds still yields a branch, with an empty id list.
        branches.push_back(std::move(branch));
      }
      props.Close();
    } catch (const std::exception& e) {
      steps_.protocol(kNavigatorFailure + std::string(e.what()));
    }
    return branches;
  }

  std::vector<Branch> DocumentNode(int32_t document_id, int32_t parent, int32_t context,
                                   bool properties) {
    // If the document's row could not be read, this stays 0, and the property pass still runs with
    // it.
    int32_t kind_id = 0;
    try {
      db::Query& info = steps_.statements.qDocFNavGetDocInfo;
      Reopen(info, {{"DOCUMENT_ID", document_id}});
      if (info.Eof()) {
        steps_.protocol(kNavigatorNoData);
        return {};
      }
      kind_id = Int(info.Field("DOCKIND_ID"));
      Add({.id = document_id, .parent = parent,
           .caption = Caption(info.Field("DOC_DESCR").AsString()), .kind = kind_id,
           .context = context, .permission = Int(info.Field("DOC_PERMISSION"))});
      info.Close();
    } catch (const std::exception& e) {
      steps_.protocol(kNavigatorFailure + std::string(e.what()));
    }
    std::vector<Branch> branches;
    if (!properties) return branches;
    try {
      db::Query& props = steps_.statements.qDocFNavGetRefPropsList;
      for (Reopen(props, {{"DOCKIND_ID", kind_id}, {"DOCUMENT_ID", document_id}}); !props.Eof();
           props.Next()) {
        const int32_t docprop_id = Int(props.Field("DOCPROP_ID"));
        const int32_t kind = Int(props.Field("DOCPROP_KIND"));
        core::TAnyArray allowed = core::TAnyArray::CreateTyped(
            {core::akInteger, core::akString, core::akInteger, core::akInteger},
            core::NullAware::kOn);
        // The document tree's targets carry four columns: id, name, permission byte and link flag.
        // The statement returns only kinds 9 and 12, so the else branch serves back references.
        if (kind == kReferenceProperty) {
          for (const ListedKind& k : ListedKinds(docprop_id, steps_.kinds_session, true)) {
            allowed.AddRow({k.id, k.descr, KindPermissionByte(steps_.documents, k.id),
                            DocKindCanLink(steps_, kind_id, k.id)});
          }
        } else if (std::optional<int32_t> other =
                       BackReferenceKind(props.Field("DOCPROP_OBJECT").AsString())) {
          // A back reference's target has no name here and a link flag of 0.
          allowed.AddRow({*other, "", KindPermissionByte(steps_.documents, *other), 0});
        }
        const int32_t row = Add(
            {.id = -docprop_id, .parent = document_id,
             .type = kind == kBackReferenceProperty ? kBackReferenceItem : kPropertyItem,
             .caption = Caption(props.Field("DOCPROP_NAME").AsString()),
             .permission = Int(props.Field("DOCPROP_PERMISSION"))});
        // Unlike in the kind tree, the nested cell here is given a table that was typed and filled
        // beforehand, using Assign.
        items_.GetNested(row, layout_.targets_column).Assign(allowed);
        Branch branch{docprop_id, {}};
        // The branch lists the documents this property refers to, not its allowed kinds, so back
        // references get child nodes as well.
        db::Query& targets = steps_.statements.qDocFNavGetRefDocs;
        for (Reopen(targets, {{"DOCUMENT_ID", document_id}, {"DOCPROP_ID", docprop_id}});
             !targets.Eof(); targets.Next()) {
          branch.ids.push_back(Int(targets.Field("DOCUMENT_ID")));
        }
        targets.Close();
        branches.push_back(std::move(branch));
      }
      props.Close();
    } catch (const std::exception& e) {
      steps_.protocol(kNavigatorFailure + std::string(e.what()));
    }
    return branches;
  }

 private:
  // Returns the new row's index, which the callers use to reach that row's nested targets cell.
  int32_t Add(const NavigatorRow& row) { return items_.AddRow(layout_.cells(row)); }

  const NavigatorSteps& steps_;
  const NavigatorLayout& layout_;
  core::TAnyArray items_;
  int32_t number_ = 0;
};

}  // namespace

int32_t DocKindCanLink(const NavigatorSteps& steps, int32_t parent, int32_t child) {
  db::Query& q = steps.statements.qDocFIsDocKindCanLink;
  try {
    Reopen(q, {{"DOCKIND_PARENT", parent}, {"DOCKIND_CHILD", child}});
    // The select from dual gives one row, so there is no Eof check. A true result from
    // is_docf_ref_avail is read as blocked and turned into 0, and false is turned into 1.
    const bool blocked = q.Field("DOCKIND_CAN_LINK").AsBoolean();
    q.Close();
    return blocked ? 0 : 1;
  } catch (const std::exception& e) {
    // The failure is written twice: the server log gets the specific line and the protocol gets
    // the general 778 line. The returned 0 makes a failed check look like a forbidden link.
    core::LogMessage(
        std::string("778. SQL ошибка при построении навигатора формализованного документа"
                    "(получение информации о возможности вложенности типов) ") +
        e.what());
    steps.protocol(kNavigatorFailure + std::string(e.what()));
    return 0;
  }
}

std::vector<ListedKind> ListedKinds(int32_t docprop_id, db::Session& session, bool lenient) {
  // A fresh query on the given session, owned here and freed on return, so this read leaves the
  // caller's own statements untouched.
  std::unique_ptr<db::Query> query = NavigatorStatementOn("qDocFNavGetRefInfo", session);
  query->SetVariable("DOCPROP_ID", docprop_id);
  query->Execute();  // a property without a 'Doc_RefKind' entry fails here
  std::vector<ListedKind> kinds;
  // Only the row loop is guarded. A failure in Execute propagates whatever lenient says.
  try {
    for (; !query->Eof(); query->Next()) {
      kinds.push_back({Int(query->Field("DOCKIND_ID")), query->Field("DOCKIND_DESCR").AsString(),
                       query->Field("DOCKIND_FILTER").AsString()});
    }
  } catch (const std::exception&) {
    if (!lenient) throw;  // the navigator shows what it read
  }
  return kinds;
}

void FillPropertyKinds(const NavigatorSteps& steps, core::TAnyArray& kinds, int32_t docprop_kind,
                       int32_t docprop_id, const std::string& object, int32_t parent_kind) {
  // The types are set even when no row follows, so a property without targets still has an empty
  // five-column table.
  kinds.SetTypes({core::akInteger, core::akString, core::akInteger, core::akInteger,
                  core::akString});
  if (docprop_kind == kReferenceProperty) {
    // This is the strict read: a reference without its entry throws out to the caller of the list
    // builder.
    for (const ListedKind& kind : ListedKinds(docprop_id, steps.kinds_session, false)) {
      kinds.AddRow({kind.id, kind.descr, KindPermissionByte(steps.documents, kind.id),
                    DocKindCanLink(steps, parent_kind, kind.id), kind.filter});
    }
  } else if (docprop_kind == kBackReferenceProperty) {
    if (std::optional<int32_t> kind = BackReferenceKind(object)) {
      kinds.AddRow({*kind, "", KindPermissionByte(steps.documents, *kind), 0, ""});
    }
  }
}

core::TAnyArray BuildNavigator(const NavigatorSteps& steps, const NavigatorLayout& layout,
                               int32_t document_id, int32_t dockind_id) {
  Navigator navigator(steps, layout);
  using namespace std::placeholders;
  // Any document_id of 0 or below builds the kind tree from dockind_id instead.
  if (document_id > 0) {
    // The root gets parent 0 and context 0, not the -1 that NavigatorRow defaults to.
    WalkBranch(std::bind(&Navigator::DocumentNode, &navigator, _1, _2, _3, _4), document_id, 0,
               0, 1);
  } else {
    WalkBranch(std::bind(&Navigator::KindNode, &navigator, _1, _2, _3, _4), dockind_id, 0, 0, 1);
  }
  return std::move(navigator.Items());
}

core::TAnyArray DocumentPropertyList(const NavigatorSteps& steps, int32_t type_id,
                                     int32_t document_id, bool with_rule) {
  int docevent_id = 0;
  // docevent_id only receives the out-parameter and is not read afterwards.
  db::Value status = steps.documents.DocfGetStatus(document_id, docevent_id);
  if (status.IsNull()) status = steps.documents.GetDoceventkindId("created");
  db::Query& q = steps.statements.qDocFGetPropertiesList;
  Reopen(q, {{"DOC_TYPE", type_id}, {"DOC_STATUS", status}});
  using namespace core;
  // There are 21 columns, indexed 0 to 20. The nested allowed kinds sit at 19, matching the 0
  // placeholder in each row, and the rule column becomes index 21.
  std::vector<uint8_t> columns = {
      akInteger, akString, akInteger, akString,  akString, akInteger, akInteger,
      akInteger, akInteger, akString, akInteger, akInteger, akString, akInteger,
      akInteger, akString, akInteger, akString,  akString, akNested,  akInteger};
  if (with_rule) columns.push_back(akInteger);
  TAnyArray table = TAnyArray::CreateTyped(columns, NullAware::kOn);
  for (; !q.Eof(); q.Next()) {
    const int32_t docprop_id = Int(q.Field("DOCPROP_ID"));
    const int32_t kind = Int(q.Field("DOCPROP_KIND"));
    const std::string object = q.Field("DOCPROP_OBJECT").AsString();
    std::vector<AnyArrayArg> cells = {
        docprop_id, q.Field("DOC_MU_NAME").AsString(), Int(q.Field("DOC_FORMAT")),
        q.Field("DOCPROP_DESCR").AsString(), q.Field("DOCPROP_NAME").AsString(), kind,
        Int(q.Field("DOCPROP_VISIBLE")), Int(q.Field("DOCPROP_NOTNULL")),
        Int(q.Field("DOCPROP_UNIQUE")), object, Int(q.Field("DOCPROP_REPEAT")),
        Int(q.Field("DOCPROP_MULTI")), q.Field("DOCPROP_SQL").AsString(),
        Int(q.Field("SHOW_ORDER")), Int(q.Field("DOCPROP_DISPLAY_ORDER")),
        q.Field("DOCPROP_DISPLAY_COMMENT").AsString(), Int(q.Field("DOCPROP_PERMISSION")),
        q.Field("DOCPROP_FPATH").AsString(), q.Field("DOCPROP_SCRIPT").AsString(), 0,
        Int(q.Field("DOCPROP_VLEVEL"))};
    if (with_rule) cells.push_back(Int(q.Field("DOCPROP_RULE")));
    const int32_t row = table.AddRow(cells);
    // The link check uses type_id as the parent kind for every target.
    FillPropertyKinds(steps, table.GetNested(row, 19), kind, docprop_id, object, type_id);
  }
  q.Close();
  return table;
}

core::TAnyArray ResourcePropertyList(const NavigatorSteps& steps, db::Query& cursor,
                                     int32_t type_id, bool with_last_field) {
  using namespace core;
  // There are 23 columns, indexed 0 to 22. From column 1 on, column i holds cursor field i+1, so
  // field 6 is the kind and field 10 the object, as passed to FillPropertyKinds below.
  std::vector<uint8_t> columns = {
      akInteger, akString,  akInteger, akString,  akString,  akInteger, akInteger, akInteger,
      akInteger, akString,  akInteger, akInteger, akString,  akInteger, akInteger, akString,
      akInteger, akString,  akString,  akInteger, akString,  akInteger, akNested};
  if (with_last_field) columns.push_back(akString);
  TAnyArray table = TAnyArray::CreateTyped(columns, NullAware::kOn);
  // Fields by position; field 1 (the resource's id) is not shown.
  const auto text = [&](int field) { return cursor.Field(field).AsString(); };
  const auto number = [&](int field) { return Int(cursor.Field(field)); };
  // The cursor must already be executed. It is read to its end here and is not closed.
  for (; !cursor.Eof(); cursor.Next()) {
    std::vector<AnyArrayArg> cells = {
        number(0),  text(2),    number(3),  text(4),   text(5),    number(6),
        number(7),  number(8),  number(9),  text(10),  number(11), number(12),
        text(13),   number(14), number(15), text(16),  number(17), text(18),
        text(19),   number(20), text(21),   number(22), 0};
    if (with_last_field) cells.push_back(text(23));
    const int32_t row = table.AddRow(cells);
    FillPropertyKinds(steps, table.GetNested(row, 22), number(6), number(0), text(10), type_id);
  }
  return table;
}

std::optional<core::TAnyArray> RefDocKinds(db::Session& session, int32_t docprop_id) {
  std::unique_ptr<db::Query> q = NavigatorStatementOn("qDocFNavGetFullRefInfo", session);
  q->SetVariable("DOCPROP_ID", docprop_id);
  // Asks for read permission (1) on each referenced kind.
  q->SetVariable("DOCF_PERMISSIONS", 1);
  q->Execute();
  // Returns nullopt only when there are no rows at all, so a returned table always holds at least
  // one row.
  if (q->Eof()) return std::nullopt;
  core::TAnyArray table = core::TAnyArray::CreateTyped(
      {core::akInteger, core::akString, core::akString}, core::NullAware::kOn);
  for (; !q->Eof(); q->Next()) {
    table.AddRow({Int(q->Field("DOCKIND_ID")), q->Field("DOCKIND_DESCR").AsString(),
                  q->Field("DOCKIND_FILTER").AsString()});
  }
  return table;
}

}  // namespace talvex::forms
