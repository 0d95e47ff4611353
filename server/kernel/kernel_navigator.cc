// The navigator: the tree of a document kind (its properties and the kinds its references
// allow) or of a document (its references and the documents they point to), two levels deep,
// as one flat list whose rows name their parents; server/forms walks it, in the kernel's
// twelve columns (a kind tree's other properties add their object text and kind).
#include <exception>
#include <string>

#include "server/core/tables/any_array.h"
#include "server/forms/navigator.h"
#include "server/kernel/kernel.h"
#include "server/kernel/kernel_status.h"

namespace talvex::kernel {
namespace {

const forms::NavigatorLayout kLayout = {
    {core::akInteger, core::akInteger, core::akInteger, core::akString, core::akInteger,
     core::akNested, core::akInteger, core::akInteger, core::akString, core::akInteger,
     core::akString, core::akInteger},
    5,
    [](const forms::NavigatorRow& r) -> std::vector<core::AnyArrayArg> {
      return {r.id, r.parent, r.type, r.caption, r.kind, 0, r.context, r.permission,
              r.system_name, r.number, r.object, r.property_kind};
    }};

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
    list = forms::BuildNavigator(NavigatorSteps(*FSession), kLayout, document_id, dockind_id)
               .SaveToVariant(true);
  } catch (const std::exception& e) {
    res = kSqlError;
    WriteUserProtocol("778. SQL ошибка при построении навигатора формализованного документа : " +
                      std::string(e.what()));
  }
  AcquireNumberedSession(-1);
  return res;
}

}  // namespace talvex::kernel
