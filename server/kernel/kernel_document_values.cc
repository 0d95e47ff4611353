// The values of a list of properties of one document: value properties and reference
// properties in one answer, references paged.
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/db/object_value.h"
#include "server/core/packages/pkg_values.h"
#include "server/core/tables/any_array.h"
#include "server/core/users/users_registry.h"
#include "server/kernel/kernel.h"
#include "server/kernel/kernel_status.h"

namespace talvex::kernel {
namespace {

enum class PropertyRead { kValue, kReference, kNone };

// What the kind code of an input row asks for.
PropertyRead ReadOf(int32_t code) {
  switch (code) {
    case 1: case 4: case 5: case 6: case 7: case 10: case 11: return PropertyRead::kValue;
    case 2: case 3: return PropertyRead::kReference;
    default: return PropertyRead::kNone;
  }
}

int32_t Int(const db::Value& value) { return static_cast<int32_t>(value.AsInteger()); }

// The text of a value element: the pieces of its long text when the variable list holds
// any (those of the same property and plural, in their order), else its first part.
std::string ValueText(const db::ObjectValue& element, const db::ObjectValue& pieces) {
  const int32_t docprop_id = Int(element.Attr("docprop_id"));
  const int32_t plural = Int(element.Attr("plural"));
  std::string text;
  for (int i = 0; i < pieces.ElementCount(); ++i) {
    const db::ObjectValue& piece = pieces.ObjElement(i);
    if (Int(piece.Attr("docprop_id")) != docprop_id || Int(piece.Attr("plural")) != plural) {
      continue;
    }
    text += piece.Attr("doc_prop_clob").AsString();
  }
  return text.empty() ? element.Attr("doc_prop_value#multi_0").AsString() : text;
}

}  // namespace

int32_t TKernel::DocFGetValuesListUnion(const Variant& idlist, Variant& list, int32_t session_num,
                                        int32_t fetch_time, int32_t fetch_count,
                                        int32_t fetch_count_before) {
  list = Variant();
  if (!Registered()) return kSqlEof;
  MarkActivity();
  AcquireNumberedSession(session_num);  // a session that fails stays as it was; logged there
  int32_t res = kSqlError;
  int32_t document_id = 0;
  try {
    core::TAnyArray input = core::TAnyArray::CreateFromVariant(idlist, true, core::NullAware::kOn);
    core::TAnyArray result = core::TAnyArray::CreateTyped(
        {core::akInteger, core::akInteger, core::akNested}, core::NullAware::kOn);
    if (input.Count() == 0) {
      // Nothing asked, no document to read: no package call, no audit.
      list = result.SaveToVariant(true);
      res = kOk;
    } else {
      document_id = input.GetValue(0, 0).ToInt32();
      if (pkgValues == nullptr) throw std::runtime_error("PKG_VALUES: клиент зарегистрирован без пакетов");
      db::Session& session = CurrentSession();
      db::ObjectValue value_ids(session, "\"T_NUMBER_LIST\"");
      db::ObjectValue ref_ids(session, "\"T_NUMBER_LIST\"");
      for (int32_t r = 0; r < input.Count(); ++r) {
        const PropertyRead read = ReadOf(input.GetValue(r, 2).ToInt32());
        if (read == PropertyRead::kNone) continue;
        (read == PropertyRead::kValue ? value_ids : ref_ids)
            .AppendElement(input.GetValue(r, 1).ToInt32());
      }
      FUsrMgr->LogUser(FUserNum, "Чтение данных документа...", document_id, &session, "");
      WriteUserProtocol("Чтение документа ...", true);
      db::ObjectValue values, pieces, refs;
      if (value_ids.ElementCount() > 0) {
        values = pkgValues->DocfGetValuesClob(document_id, value_ids, pieces, false);
      }
      if (ref_ids.ElementCount() > 0) {
        double count = 0;
        refs = pkgValues->DocfGetRefs(
            document_id, ref_ids, count,
            static_cast<double>(fetch_count_before) * fetch_time + 1, fetch_count, false);
      }
      WriteUserProtocol("Обработано");
      for (int32_t r = 0; r < input.Count(); ++r) {
        const int32_t docprop_id = input.GetValue(r, 1).ToInt32();
        core::TAnyArray cell = core::TAnyArray::CreateTyped(
            {core::akString, core::akString, core::akString}, core::NullAware::kOn);
        switch (ReadOf(input.GetValue(r, 2).ToInt32())) {
          case PropertyRead::kValue:
            for (int i = 0; values.IsCollection() && i < values.ElementCount(); ++i) {
              const db::ObjectValue& element = values.ObjElement(i);
              if (Int(element.Attr("docprop_id")) != docprop_id) continue;
              cell.AddRow({ValueText(element, pieces),
                           element.Attr("doc_prop_value#multi_1").AsString(),
                           element.Attr("doc_prop_value#multi_2").AsString()});
            }
            break;
          case PropertyRead::kReference:
            for (int i = 0; refs.IsCollection() && i < refs.ElementCount(); ++i) {
              const db::ObjectValue& ref = refs.ObjElement(i);
              if (Int(ref.Attr("docpropsource_id$")) != docprop_id) continue;
              cell.AddRow({std::to_string(Int(ref.Attr("doctarget_id$"))),
                           ref.Attr("doc_name$").AsString(),
                           ref.Attr("doc_kind_name$").AsString()});
            }
            break;
          case PropertyRead::kNone: break;
        }
        const int32_t row = result.AddRow({input.GetValue(r, 0).ToInt32(), docprop_id, 0});
        result.GetNested(row, 2).Assign(cell);
      }
      list = result.SaveToVariant(true);
      FUsrMgr->LogUser(FUserNum, "Документ прочитан", document_id, &session, "");
      res = kOk;
    }
  } catch (const std::exception& e) {
    res = kSqlError;
    WriteUserProtocol(std::string("770. SQL ошибка при чтении списка значений(union) : ") +
                      e.what());
    FUsrMgr->LogUser(FUserNum, "Ошибка чтения документа", document_id, documents_session_.get(),
                     e.what());
    HandleSqlError(e.what());
  }
  AcquireNumberedSession(-1);
  return res;
}

}  // namespace talvex::kernel
