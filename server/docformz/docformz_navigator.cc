// The navigator, the property lists of a document and of a resource, the kinds a reference
// property allows and the documents of a kind, on server/forms' steps in this object's
// layouts (ten navigator columns, 21 and 23 property list columns).
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/db/query.h"
#include "server/core/packages/resources_pkg.h"
#include "server/core/tables/any_array.h"
#include "server/docformz/docformz.h"
#include "server/docformz/docformz_status.h"
#include "server/forms/document_statuses.h"
#include "server/forms/navigator.h"

namespace talvex::docformz {
namespace {

const forms::NavigatorLayout kLayout = {
    {core::akInteger, core::akInteger, core::akInteger, core::akString, core::akInteger,
     core::akNested, core::akInteger, core::akInteger, core::akString, core::akInteger},
    5,
    [](const forms::NavigatorRow& r) -> std::vector<core::AnyArrayArg> {
      return {r.id, r.parent, r.type, r.caption, r.kind, 0, r.context, r.permission,
              r.system_name, r.number};
    }};

}  // namespace

forms::NavigatorSteps TDocFormz::NavigatorSteps() {
  return {statements_.navigator, *DocumentsPkg, CurrentSession(),
          [this](const std::string& line) { WriteUserProtocol(line); }};
}

int32_t TDocFormz::DocFGetPropertiesList(int32_t type_id, int32_t document_id, Variant& list) {
  list = Variant();
  return Operation({.message = "774. SQL ошибка при чтении реквизитов документов : "}, [&] {
    // The list's statements leave the user's registration as it was.
    const RegistrationMark::Read read = documents_registration_.BeginRead(CurrentSession());
    list = forms::DocumentPropertyList(NavigatorSteps(), type_id, document_id, false)
               .SaveToVariant(true);
    documents_registration_.EndRead(read);
    return kOk;
  });
}

int32_t TDocFormz::DocFGetPropertiesListRes(int32_t type_id, int32_t /*document_id: not read*/,
                                            const std::string& res_namevar, Variant& list) {
  list = Variant();
  if (!Registered() || res_namevar.empty()) return kSqlEof;
  return Operation(
      {.message = "806. SQL ошибка при получении списка реквизитов справочника ресурсов : "}, [&] {
        std::unique_ptr<db::Query> q = ResourcesPkg->DocfResources(db::Value(), res_namevar);
        q->Execute();
        list = forms::ResourcePropertyList(NavigatorSteps(), *q, type_id, false)
                   .SaveToVariant(true);
        return kOk;
      });
}

int32_t TDocFormz::DocFGetNavList(int32_t document_id, int32_t dockind_id, Variant& list,
                                  int32_t session_number) {
  list = Variant();
  if (!Registered()) return kSqlEof;
  int32_t res = kOk;
  RegistrationMark::Read read;
  try {
    if (!AcquireNumberedSession(session_number)) {
      WriteUserProtocol("Не найдена сессия " + std::to_string(session_number));
    }
    // The tree's statements leave the user's registration as it was.
    read = documents_registration_.BeginRead(CurrentSession());
    list = forms::BuildNavigator(NavigatorSteps(), kLayout, document_id, dockind_id)
               .SaveToVariant(true);
  } catch (const std::exception& e) {
    res = kSqlError;
    WriteUserProtocol("778. SQL ошибка при построении навигатора формализованного документа : " +
                      std::string(e.what()));
  }
  documents_registration_.EndRead(read);
  AcquireNumberedSession(-1);
  return res;
}

int32_t TDocFormz::DocFGetRefDocKinds(int32_t docprop_id, Variant& list) {
  list = Variant();
  return Operation(ErrorDuring("DocFGetRefDocKinds(%d, ...)", {docprop_id}), [&] {
    // A property of neither reference kind allows no kind: -202 as for none.
    std::optional<core::TAnyArray> table = forms::RefDocKinds(CurrentSession(), docprop_id);
    if (!table) return kSqlEof;
    list = table->SaveToVariant(true);
    return kOk;
  });
}

int32_t TDocFormz::DocFBrGetDocumentsList(int32_t dockind_id, Variant& list) {
  list = Variant();
  return Operation({.message = "781. SQL ошибка при чтении списка документов : "}, [&] {
    db::Query& q = statements_.qDocFBrGetDocumentsList;
    q.Close();
    q.SetVariable("DOCKIND_ID", dockind_id);
    q.Execute();
    if (q.Eof()) return kSqlEof;
    core::TAnyArray table = core::TAnyArray::CreateTyped(
        {core::akInteger, core::akString, core::akInteger}, core::NullAware::kOn);
    for (; !q.Eof(); q.Next()) {
      const int32_t id = static_cast<int32_t>(q.Field("DOCUMENT_ID").AsInteger());
      table.AddRow({id, q.Field("DOC_DESCR").AsString(), forms::GetStatus(*DocumentsPkg, id)});
    }
    q.Close();
    list = table.SaveToVariant(true);
    return kOk;
  });
}

}  // namespace talvex::docformz
