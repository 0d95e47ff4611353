// The steps the navigator and the property lists share: the current session, the kinds a
// reference property allows, the permission byte of a kind.
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/db/query.h"
#include "server/core/packages/documents_package.h"
#include "server/core/tables/any_array.h"
#include "server/forms/back_reference.h"
#include "server/kernel/kernel.h"

namespace talvex::kernel {

db::Session& TKernel::CurrentSession() {
  if (documents_session_ == nullptr) throw std::runtime_error("Нет текущей сессии");
  return *documents_session_;
}

std::vector<TKernel::ListedKind> TKernel::ListedKinds(int32_t docprop_id, db::Session& session,
                                                      bool lenient) {
  std::unique_ptr<db::Query> query = StatementOn(statements_.qDocFNavGetRefInfo, session);
  query->SetVariable("DOCPROP_ID", docprop_id);
  query->Execute();  // a property without a 'Doc_RefKind' entry fails here
  std::vector<ListedKind> kinds;
  try {
    for (; !query->Eof(); query->Next()) {
      kinds.push_back({static_cast<int32_t>(query->Field("DOCKIND_ID").AsInteger()),
                       query->Field("DOCKIND_DESCR").AsString(),
                       query->Field("DOCKIND_FILTER").AsString()});
    }
  } catch (const std::exception&) {
    if (!lenient) throw;  // the navigator shows what it read
  }
  return kinds;
}

int32_t TKernel::KindPermissionByte(int32_t dockind_id) {
  return Documents().DocfGetPermissions(dockind_id, db::Value(), db::Value()) & 0xFF;
}

void TKernel::FillPropertyKinds(core::TAnyArray& kinds, int32_t docprop_kind, int32_t docprop_id,
                                const std::string& object, int32_t parent_kind,
                                db::Session& session) {
  kinds.SetTypes({core::akInteger, core::akString, core::akInteger, core::akInteger,
                  core::akString});
  if (docprop_kind == kReferenceProperty) {
    for (const ListedKind& kind : ListedKinds(docprop_id, session, false)) {
      kinds.AddRow({kind.id, kind.descr, KindPermissionByte(kind.id),
                    DocKindCanLink(parent_kind, kind.id), kind.filter});
    }
  } else if (docprop_kind == kBackReferenceProperty) {
    if (std::optional<int32_t> kind = forms::BackReferenceKind(object)) {
      kinds.AddRow({*kind, "", KindPermissionByte(*kind), 0, ""});
    }
  }
}

}  // namespace talvex::kernel
