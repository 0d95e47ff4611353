// A document kind for the flow-chart editor (its names, and its properties with the kinds each
// reference property allows) and the kinds whose reference properties may point at a kind.
#include <exception>
#include <optional>
#include <string>

#include "platform/db/query.h"
#include "server/core/log/log_file.h"
#include "server/core/tables/any_array.h"
#include "server/docformz/docformz.h"
#include "server/docformz/docformz_status.h"
#include "server/docformz/property_tables.h"
#include "server/docformz/query_row.h"
#include "server/forms/back_reference.h"
#include "server/forms/kind_lookups.h"

namespace talvex::docformz {
namespace {

namespace tables = property_tables;

constexpr int32_t kReferenceKind = 9;       // to documents of the kinds its entry lists
constexpr int32_t kBackReferenceKind = 12;  // to the kind its object names

}  // namespace

int32_t TDocFormz::DocCGetKindInfo(int32_t dockind_id, std::string& DockindName,
                                   std::string& DockindNameVar) {
  DockindName.clear();
  DockindNameVar.clear();
  if (!Registered()) return kSqlEof;
  const forms::LookupAnswer answer =
      forms::GetKindInfo(statements_.lookups, dockind_id, DockindName, DockindNameVar);
  if (!answer.failure.empty()) {
    core::LogMessage(
        "77780. [FlowChart] SQL ошибка при получении информации о типе документа: " + answer.error,
        ' ');
  }
  return SharedLookup(answer);
}

int32_t TDocFormz::DocCGetPropertiesList(int32_t dockind_id, Variant& list) {
  constexpr char kFailure[] =
      "77781. [FlowChart] SQL ошибка при получении списка реквизитов документа : ";
  if (!Registered()) return kSqlEof;
  try {
    db::Query& q = statements_.kinds.qDocCGetPropertiesList;
    db::Query& kinds = statements_.kinds.qDocCGetRefInfo;
    core::TAnyArray table = core::TAnyArray::CreateTyped(tables::kPlain, core::NullAware::kOn);
    q.Close();
    q.SetVariable("DOCKIND_ID", dockind_id);
    for (q.Execute(); !q.Eof(); q.Next()) {
      const int32_t row = AppendQueryRow(table, q, tables::kPlainKinds);
      core::TAnyArray& allowed = table.GetNested(row, tables::kPlainKinds);
      allowed.SetTypes(tables::kPlainKindsKinds);
      const int64_t kind = q.Field("DOCPROP_KIND").AsInteger();
      try {
        if (kind == kReferenceKind) {
          kinds.Close();
          kinds.SetVariable("DOCPROP_ID", q.Field("DOCPROP_ID"));
          for (kinds.Execute(); !kinds.Eof(); kinds.Next()) {
            allowed.AddRow({static_cast<int32_t>(kinds.Field("DOCKIND_ID").AsInteger()),
                            kinds.Field("DOCKIND_DESCR").AsString()});
          }
          kinds.Close();
        } else if (kind == kBackReferenceKind) {
          const std::optional<int32_t> other =
              forms::BackReferenceKind(q.Field("DOCPROP_OBJECT").AsString());
          if (other) allowed.AddRow({*other, ""});
        }
      } catch (const std::exception& e) {
        // One property's kinds that cannot be read leave the others to be listed.
        WriteUserProtocol(kFailure + std::string(e.what()));
      }
    }
    q.Close();
    list = table.SaveToVariant(true);
    return kOk;
  } catch (const std::exception& e) {
    WriteUserProtocol(kFailure + std::string(e.what()));
    core::LogMessage(
        "77781. [FlowChart] SQL ошибка при получении списка реквизитов документа(err while "
        "doccgetpropertieslist): " +
            std::string(e.what()),
        ' ');
    return kSqlError;
  }
}

int32_t TDocFormz::DocPGetRefKindList(int32_t dockind_id, Variant& list) {
  return Operation({.message = "753. SQL ошибка при получении реквизитов документа : "}, [&] {
    db::Query& q = statements_.kinds.qDocPGetRefKindList;
    q.Close();
    // Compared with the names of 'Doc_RefKind' entries, which are texts.
    q.SetVariable("DOCKIND_ID", std::to_string(dockind_id));
    core::TAnyArray table =
        core::TAnyArray::CreateTyped({core::akInteger, core::akString}, core::NullAware::kOn);
    for (q.Execute(); !q.Eof(); q.Next()) {
      // The system name in brackets straight after the name.
      table.AddRow({static_cast<int32_t>(q.Field("VALUE_ID").AsInteger()),
                    q.Field("NAME").AsString() + "(" + q.Field("VALUE").AsString() + ")"});
    }
    q.Close();
    list = table.SaveToVariant(true);
    return kOk;
  });
}

}  // namespace talvex::docformz
