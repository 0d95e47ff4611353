// The navigator: the tree of a document kind (its properties and the kinds its references
// allow) or of a document (its references and the documents they point to), two levels deep,
// as one flat list whose rows name their parents.
#include <exception>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/db/query.h"
#include "server/core/packages/documents_package.h"
#include "server/core/tables/any_array.h"
#include "server/forms/back_reference.h"
#include "server/kernel/kernel.h"
#include "server/kernel/kernel_status.h"

namespace talvex::kernel {
namespace {

constexpr char kNavigatorFailure[] =
    "778. SQL ошибка при построении навигатора формализованного документа : ";
constexpr char kNavigatorNoData[] =
    "778. SQL ошибка при построении навигатора формализованного документа"
    "(нет данных об идентификаторе типа документа)";
constexpr char kNoName[] = "[без названия]";

// Item types of the list.
constexpr int32_t kNodeItem = 0;          // a kind or a document
constexpr int32_t kPropertyItem = 1;      // a reference or an ordinary property
constexpr int32_t kBackReferenceItem = 2;  // a back reference

constexpr int kNestedColumn = 5;

std::string Caption(std::string name) { return name.empty() ? kNoName : name; }

int32_t Int(const db::Value& value) { return static_cast<int32_t>(value.AsInteger()); }

// Runs `query` afresh with these variables.
void Reopen(db::Query& query,
            std::initializer_list<std::pair<std::string_view, db::Value>> variables) {
  query.Close();
  for (const auto& [name, value] : variables) query.SetVariable(name, value);
  query.Execute();
}

// A property whose items come under it, with what comes: kinds or documents.
struct Branch {
  int32_t docprop_id;
  std::vector<int32_t> ids;
};

}  // namespace

int32_t TKernel::DocFGetNavList(int32_t document_id, int32_t dockind_id, Variant& list,
                                int32_t session_number) {
  list = Variant();
  if (!Registered()) return kSqlEof;
  MarkActivity();
  int32_t res = kOk;
  try {
    if (!AcquireNumberedSession(session_number)) {
      WriteUserProtocol("Не найдена сессия " + std::to_string(session_number));
    }
    core::TAnyArray items = core::TAnyArray::CreateTyped(
        {core::akInteger, core::akInteger, core::akInteger, core::akString, core::akInteger,
         core::akNested, core::akInteger, core::akInteger, core::akString, core::akInteger,
         core::akString, core::akInteger},
        core::NullAware::kOn);
    if (document_id > 0) {
      BuildDocNavTree(items, 0, document_id, 0, 1);
    } else {
      int32_t counter = 0;
      BuildKindNavTree(items, counter, 0, dockind_id, 0, 1);
    }
    list = items.SaveToVariant(true);
  } catch (const std::exception& e) {
    res = kSqlError;
    WriteUserProtocol(kNavigatorFailure + std::string(e.what()));
  }
  AcquireNumberedSession(-1);
  return res;
}

void TKernel::BuildKindNavTree(core::TAnyArray& items, int32_t& counter, int32_t parent_key,
                               int32_t kind_id, int32_t parent_id, int32_t depth) {
  try {
    db::Query& info = statements_.qDocFNavVGetKindInfo;
    Reopen(info, {{"DOCKIND_ID", kind_id}});
    if (info.Eof()) {
      WriteUserProtocol(kNavigatorNoData);
      return;
    }
    ++counter;
    items.AddRow({kind_id, parent_key, kNodeItem, info.Field("DOCKIND_DESCR").AsString(), kind_id,
                  0, parent_id, Int(info.Field("DOCKIND_PERMISSION")),
                  info.Field("DOCKIND_NAME").AsString(), counter, "", 0});
    info.Close();
  } catch (const std::exception& e) {
    WriteUserProtocol(kNavigatorFailure + std::string(e.what()));
  }
  if (depth <= 0) return;
  --depth;
  std::vector<Branch> branches;
  try {
    db::Query& props = statements_.qDocFNavVGetRefPropsList;
    Reopen(props, {{"DOCKIND_ID", kind_id}, {"DOCUMENT_ID", -1}});
    for (; !props.Eof(); props.Next()) {
      const int32_t docprop_id = Int(props.Field("DOCPROP_ID"));
      const int32_t kind = Int(props.Field("DOCPROP_KIND"));
      const std::string object = props.Field("DOCPROP_OBJECT").AsString();
      const std::string descr = props.Field("DOCPROP_DESCR").AsString();
      const bool reference = kind == kReferenceProperty || kind == kBackReferenceProperty;
      // The allowed kinds come first: a reference without its entry adds no item.
      std::vector<ListedKind> allowed;
      if (kind == kReferenceProperty) {
        allowed = ListedKinds(docprop_id, *FSession, true);
      } else if (kind == kBackReferenceProperty) {
        if (std::optional<int32_t> other = forms::BackReferenceKind(object)) {
          allowed.push_back({*other, descr, ""});
        }
      }
      const int32_t row = items.AddRow(
          {-docprop_id, kind_id, kind == kBackReferenceProperty ? kBackReferenceItem : kPropertyItem,
           Caption(props.Field("DOCPROP_NAME").AsString()), -1, 0, -1,
           Int(props.Field("DOCPROP_PERMISSION")), descr, counter, reference ? "" : object,
           reference ? 0 : kind});
      if (!reference) continue;
      core::TAnyArray& nested = items.GetNested(row, kNestedColumn);
      nested.SetTypes({core::akInteger, core::akString});
      Branch branch{docprop_id, {}};
      for (const ListedKind& k : allowed) {
        nested.AddRow({k.id, k.descr});
        branch.ids.push_back(k.id);
      }
      branches.push_back(std::move(branch));
    }
    props.Close();
  } catch (const std::exception& e) {
    WriteUserProtocol(kNavigatorFailure + std::string(e.what()));
  }
  for (const Branch& branch : branches) {
    for (int32_t kind : branch.ids) {
      BuildKindNavTree(items, counter, -branch.docprop_id, kind, kind_id, depth);
    }
  }
}

void TKernel::BuildDocNavTree(core::TAnyArray& items, int32_t parent_key, int32_t document_id,
                              int32_t parent_id, int32_t depth) {
  int32_t kind_id = 0;
  try {
    db::Query& info = statements_.qDocFNavGetDocInfo;
    Reopen(info, {{"DOCUMENT_ID", document_id}});
    if (info.Eof()) {
      WriteUserProtocol(kNavigatorNoData);
      return;
    }
    kind_id = Int(info.Field("DOCKIND_ID"));
    items.AddRow({document_id, parent_key, kNodeItem, Caption(info.Field("DOC_DESCR").AsString()),
                  kind_id, 0, parent_id, Int(info.Field("DOC_PERMISSION")), "", 0, "", 0});
    info.Close();
  } catch (const std::exception& e) {
    WriteUserProtocol(kNavigatorFailure + std::string(e.what()));
  }
  if (depth <= 0) return;
  --depth;
  std::vector<Branch> branches;
  try {
    db::Query& props = statements_.qDocFNavGetRefPropsList;
    Reopen(props, {{"DOCKIND_ID", kind_id}, {"DOCUMENT_ID", document_id}});
    for (; !props.Eof(); props.Next()) {
      const int32_t docprop_id = Int(props.Field("DOCPROP_ID"));
      const int32_t kind = Int(props.Field("DOCPROP_KIND"));
      core::TAnyArray allowed = core::TAnyArray::CreateTyped(
          {core::akInteger, core::akString, core::akInteger, core::akInteger},
          core::NullAware::kOn);
      if (kind == kReferenceProperty) {
        for (const ListedKind& k : ListedKinds(docprop_id, *FSession, true)) {
          allowed.AddRow({k.id, k.descr, KindPermissionByte(k.id), DocKindCanLink(kind_id, k.id)});
        }
      } else if (std::optional<int32_t> other =
                     forms::BackReferenceKind(props.Field("DOCPROP_OBJECT").AsString())) {
        allowed.AddRow({*other, "", KindPermissionByte(*other), 0});
      }
      const int32_t row = items.AddRow(
          {-docprop_id, document_id,
           kind == kBackReferenceProperty ? kBackReferenceItem : kPropertyItem,
           Caption(props.Field("DOCPROP_NAME").AsString()), -1, 0, -1,
           Int(props.Field("DOCPROP_PERMISSION")), "", 0, "", 0});
      items.GetNested(row, kNestedColumn).Assign(allowed);
      Branch branch{docprop_id, {}};
      db::Query& targets = statements_.qDocFNavGetRefDocs;
      for (Reopen(targets, {{"DOCUMENT_ID", document_id}, {"DOCPROP_ID", docprop_id}});
           !targets.Eof(); targets.Next()) {
        branch.ids.push_back(Int(targets.Field("DOCUMENT_ID")));
      }
      targets.Close();
      branches.push_back(std::move(branch));
    }
    props.Close();
  } catch (const std::exception& e) {
    WriteUserProtocol(kNavigatorFailure + std::string(e.what()));
  }
  for (const Branch& branch : branches) {
    for (int32_t target : branch.ids) {
      BuildDocNavTree(items, -branch.docprop_id, target, document_id, depth);
    }
  }
}

}  // namespace talvex::kernel
