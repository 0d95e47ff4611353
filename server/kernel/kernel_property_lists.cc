// The property lists of a document kind for the client's property editors: as seen in a
// document's status, as the resource package gives them for a resource, and the kinds a
// reference property may point to.
#include <exception>
#include <stdexcept>
#include <memory>
#include <string>

#include "platform/db/query.h"
#include "server/core/packages/documents_package.h"
#include "server/core/packages/resources_pkg.h"
#include "server/core/tables/any_array.h"
#include "server/core/users/users_registry.h"
#include "server/kernel/kernel.h"
#include "server/kernel/kernel_status.h"

namespace talvex::kernel {
namespace {

int32_t Int(const db::Value& value) { return static_cast<int32_t>(value.AsInteger()); }

}  // namespace

int32_t TKernel::DocFGetPropertiesList(int32_t type_id, int32_t document_id, Variant& list,
                                       int32_t rbn) {
  list = Variant();
  if (!Registered()) return kSqlEof;
  MarkActivity();
  int32_t res = kSqlError;
  AcquireNumberedSession(rbn);  // a session that fails stays as it was; logged there
  try {
    int docevent_id = 0;
    db::Value status = Documents().DocfGetStatus(document_id, docevent_id);
    if (status.IsNull()) status = Documents().GetDoceventkindId("created");
    db::Query& q = statements_.qDocFGetPropertiesList;
    q.Close();
    q.SetVariable("DOC_TYPE", type_id);
    q.SetVariable("DOC_STATUS", status);
    q.Execute();
    using namespace core;
    TAnyArray table = TAnyArray::CreateTyped(
        {akInteger, akString, akInteger, akString, akString, akInteger, akInteger, akInteger,
         akInteger, akString, akInteger, akInteger, akString, akInteger, akInteger, akString,
         akInteger, akString, akString, akNested, akInteger, akInteger},
        NullAware::kOn);
    for (; !q.Eof(); q.Next()) {
      const int32_t docprop_id = Int(q.Field("DOCPROP_ID"));
      const int32_t kind = Int(q.Field("DOCPROP_KIND"));
      const std::string object = q.Field("DOCPROP_OBJECT").AsString();
      const int32_t row = table.AddRow(
          {docprop_id, q.Field("DOC_MU_NAME").AsString(), Int(q.Field("DOC_FORMAT")),
           q.Field("DOCPROP_DESCR").AsString(), q.Field("DOCPROP_NAME").AsString(), kind,
           Int(q.Field("DOCPROP_VISIBLE")), Int(q.Field("DOCPROP_NOTNULL")),
           Int(q.Field("DOCPROP_UNIQUE")), object, Int(q.Field("DOCPROP_REPEAT")),
           Int(q.Field("DOCPROP_MULTI")), q.Field("DOCPROP_SQL").AsString(),
           Int(q.Field("SHOW_ORDER")), Int(q.Field("DOCPROP_DISPLAY_ORDER")),
           q.Field("DOCPROP_DISPLAY_COMMENT").AsString(), Int(q.Field("DOCPROP_PERMISSION")),
           q.Field("DOCPROP_FPATH").AsString(), q.Field("DOCPROP_SCRIPT").AsString(), 0,
           Int(q.Field("DOCPROP_VLEVEL")), Int(q.Field("DOCPROP_RULE"))});
      FillPropertyKinds(table.GetNested(row, 19), kind, docprop_id, object, type_id,
                        CurrentSession());
    }
    list = table.SaveToVariant(true);
    q.Close();
    res = kOk;
  } catch (const std::exception& e) {
    res = kSqlError;
    WriteUserProtocol(std::string("774. SQL ошибка при чтении реквизитов документов : ") +
                      e.what());
  }
  AcquireNumberedSession(-1);
  return res;
}

int32_t TKernel::DocFGetPropertiesListRes(int32_t type_id, int32_t /*document_id: not read*/,
                                          const std::string& res_namevar, Variant& list) {
  list = Variant();
  if (!Registered()) return kSqlEof;
  MarkActivity();
  if (res_namevar.empty()) return kSqlEof;
  try {
    if (pkgResources == nullptr) throw std::runtime_error("RESOURCES_PKG: клиент зарегистрирован без пакетов");
    std::unique_ptr<db::Query> q = pkgResources->DocfResources(db::Value(), res_namevar);
    q->Execute();
    using namespace core;
    TAnyArray table = TAnyArray::CreateTyped(
        {akInteger, akString, akInteger, akString, akString, akInteger, akInteger, akInteger,
         akInteger, akString, akInteger, akInteger, akString, akInteger, akInteger, akString,
         akInteger, akString, akString, akInteger, akString, akInteger, akNested, akString},
        NullAware::kOn);
    // Fields by position; field 1 (the resource's id) is not shown.
    const auto text = [&](int field) { return q->Field(field).AsString(); };
    const auto number = [&](int field) { return Int(q->Field(field)); };
    for (; !q->Eof(); q->Next()) {
      const int32_t row = table.AddRow(
          {number(0), text(2), number(3), text(4), text(5), number(6), number(7), number(8),
           number(9), text(10), number(11), number(12), text(13), number(14), number(15),
           text(16), number(17), text(18), text(19), number(20), text(21), number(22), 0,
           text(23)});
      FillPropertyKinds(table.GetNested(row, 22), number(6), number(0), text(10), type_id,
                        *FSession);
    }
    list = table.SaveToVariant(true);
    return kOk;
  } catch (const std::exception& e) {
    WriteUserProtocol(
        std::string("806. SQL ошибка при получении списка реквизитов справочника ресурсов : ") +
        e.what());
    return kSqlError;
  }
}

int32_t TKernel::DocFGetRefDocKinds(int32_t docprop_id, Variant& list) {
  list = Variant();
  if (!Registered()) return kSqlEof;
  MarkActivity();
  try {
    std::unique_ptr<db::Query> q = StatementOn(statements_.qDocFNavGetFullRefInfo, *FSession);
    q->SetVariable("DOCPROP_ID", docprop_id);
    q->SetVariable("DOCF_PERMISSIONS", 1);
    q->Execute();
    if (q->Eof()) return kSqlEof;
    core::TAnyArray table = core::TAnyArray::CreateTyped(
        {core::akInteger, core::akString, core::akString}, core::NullAware::kOn);
    for (; !q->Eof(); q->Next()) {
      table.AddRow({Int(q->Field("DOCKIND_ID")), q->Field("DOCKIND_DESCR").AsString(),
                    q->Field("DOCKIND_FILTER").AsString()});
    }
    list = table.SaveToVariant(true);
    return kOk;
  } catch (const std::exception& e) {
    FUsrMgr->WriteLineFmtLog(FUserNum,
                             std::to_string(FSid) + " Error during DocFGetRefDocKinds(%d, ...) : %s",
                             {docprop_id, std::string(e.what())});
    HandleSqlError(e.what());
    return kSqlError;
  }
}

}  // namespace talvex::kernel
