// The property lists of a document kind for the client's property editors: as seen in a
// document's status, as the resource package gives them for a resource, and the kinds a
// reference property may point to.
#include <exception>
#include <stdexcept>
#include <memory>
#include <optional>
#include <string>

#include "platform/db/query.h"
#include "server/core/packages/resources_pkg.h"
#include "server/core/tables/any_array.h"
#include "server/core/users/users_registry.h"
#include "server/forms/navigator.h"
#include "server/kernel/kernel.h"
#include "server/kernel/kernel_status.h"

namespace talvex::kernel {

// Answers the property list of kind type_id as document_id's status shows it, read on the client's
// numbered session rbn; list stays an empty Variant on any failure or before registration.
int32_t TKernel::DocFGetPropertiesList(int32_t type_id, int32_t document_id, Variant& list,
                                       int32_t rbn) {
  list = Variant();
  if (!Registered()) return kSqlEof;
  MarkActivity();
  int32_t res = kSqlError;
  AcquireNumberedSession(rbn);  // a session that fails stays as it was; logged there
  try {
    list = forms::DocumentPropertyList(NavigatorSteps(CurrentSession()), type_id, document_id,
                                       true)
               .SaveToVariant(true);
    res = kOk;
  } catch (const std::exception& e) {
    res = kSqlError;
    WriteUserProtocol(std::string("774. SQL ошибка при чтении реквизитов документов : ") +
                      e.what());
  }
  // Runs after both the success and the failure path, so the numbered session taken above is given
  // back whatever happened.
  AcquireNumberedSession(-1);
  return res;
}

// Answers the properties that the resource package gives for the resource named res_namevar, read
// as properties of kind type_id.
int32_t TKernel::DocFGetPropertiesListRes(int32_t type_id, int32_t /*document_id: not read*/,
                                          const std::string& res_namevar, Variant& list) {
  list = Variant();
  if (!Registered()) return kSqlEof;
  MarkActivity();
  // An empty resource name is answered as no data, before any package call is made.
  if (res_namevar.empty()) return kSqlEof;
  try {
    if (pkgResources == nullptr) throw std::runtime_error("RESOURCES_PKG: клиент зарегистрирован без пакетов");
    std::unique_ptr<db::Query> q = pkgResources->DocfResources(db::Value(), res_namevar);
    q->Execute();
    // The package's result rows are read here through the already executed query, on the
    // registered session.
    list = forms::ResourcePropertyList(NavigatorSteps(*FSession), *q, type_id, true)
               .SaveToVariant(true);
    return kOk;
  } catch (const std::exception& e) {
    WriteUserProtocol(
        std::string("806. SQL ошибка при получении списка реквизитов справочника ресурсов : ") +
        e.what());
    return kSqlError;
  }
}

// Answers the document kinds that reference property docprop_id may point to.
int32_t TKernel::DocFGetRefDocKinds(int32_t docprop_id, Variant& list) {
  list = Variant();
  if (!Registered()) return kSqlEof;
  MarkActivity();
  try {
    std::optional<core::TAnyArray> table = forms::RefDocKinds(*FSession, docprop_id);
    // No table from RefDocKinds is answered as no data, not as an error; list stays empty.
    if (!table) return kSqlEof;
    list = table->SaveToVariant(true);
    return kOk;
  } catch (const std::exception& e) {
    // The registry's log line is headed by the SID and carries docprop_id and the message through
    // its %d and %s.
    FUsrMgr->WriteLineFmtLog(FUserNum,
                             std::to_string(FSid) + " Error during DocFGetRefDocKinds(%d, ...) : %s",
                             {docprop_id, std::string(e.what())});
    HandleSqlError(e.what());
    return kSqlError;
  }
}

}  // namespace talvex::kernel
