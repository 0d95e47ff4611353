// The values of a list of properties of one document: value properties and reference
// properties in one answer, references paged.
#include <exception>
#include <stdexcept>
#include <string>

#include "server/core/packages/pkg_values.h"
#include "server/core/tables/any_array.h"
#include "server/core/users/users_registry.h"
#include "server/forms/values_union.h"
#include "server/kernel/kernel.h"
#include "server/kernel/kernel_status.h"

namespace talvex::kernel {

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
    // A null-aware array is built from the client's list; each entry names a property whose value
    // is wanted.
    core::TAnyArray input = core::TAnyArray::CreateFromVariant(idlist, true, core::NullAware::kOn);
    // An empty request still returns a typed table, with columns integer, integer and nested, so
    // the client can read its shape.
    if (input.Count() == 0) {
      // Nothing asked, no document to read: no package call, no audit.
      list = core::TAnyArray::CreateTyped({core::akInteger, core::akInteger, core::akNested},
                                          core::NullAware::kOn)
                 .SaveToVariant(true);
      res = kOk;
    } else {
      // The throw lands in the handler below, so a client registered without packages gets
      // kSqlError and a protocol line.
      if (pkgValues == nullptr) {
        throw std::runtime_error("PKG_VALUES: клиент зарегистрирован без пакетов");
      }
      db::Session& session = CurrentSession();
      forms::ValuesUnion reading(input, session);
      // document_id lives outside the try, so the error audit names the document; it stays 0 when
      // the failure comes before this line.
      document_id = reading.DocumentId();
      FUsrMgr->LogUser(FUserNum, "Чтение данных документа...", document_id, &session, "");
      WriteUserProtocol("Чтение документа ...", true);
      // The first row to fetch is fetch_count_before times fetch_time plus one, worked out in
      // double so the product cannot overflow 32 bits; for 2 and 50 that is row 101, and then
      // fetch_count rows.
      reading.Fetch(*pkgValues, static_cast<double>(fetch_count_before) * fetch_time + 1,
                    fetch_count);
      WriteUserProtocol("Обработано");
      list = reading.Table().SaveToVariant(true);
      FUsrMgr->LogUser(FUserNum, "Документ прочитан", document_id, &session, "");
      res = kOk;
    }
  } catch (const std::exception& e) {
    res = kSqlError;
    WriteUserProtocol(std::string("770. SQL ошибка при чтении списка значений(union) : ") +
                      e.what());
    // The error is audited on the documents session, not on the numbered one the reading used.
    FUsrMgr->LogUser(FUserNum, "Ошибка чтения документа", document_id, documents_session_.get(),
                     e.what());
    HandleSqlError(e.what());
  }
  AcquireNumberedSession(-1);
  return res;
}

}  // namespace talvex::kernel
