// Links from an entry of one vocabulary to entries of another, read and replaced on the
// current session.
#include <exception>
#include <string>

#include "platform/db/query.h"
#include "platform/db/session.h"
#include "server/core/tables/any_array.h"
#include "server/core/tables/query_table.h"
#include "server/kernel/kernel.h"
#include "server/kernel/kernel_status.h"

namespace talvex::kernel {

int32_t TKernel::voclnkGetValues(const std::string& vocab0_name, const std::string& vocab1_name,
                                 int32_t vocab0_ID, Variant& list) {
  if (!Registered()) return kSqlEof;
  MarkActivity();
  db::Query& q = statements_.qVocLnkGetValueList;
  try {
    q.SetVariable("VALUE0_ID", vocab0_ID);
    q.SetVariable("VOCAB0_NAME", vocab0_name);
    q.SetVariable("VOCAB1_NAME", vocab1_name);
    Variant linked;
    const int32_t rows = core::QueryToAnyArray(q, linked);
    q.Close();
    if (rows == 0) return kSqlEof;
    list = std::move(linked);
    return kOk;
  } catch (const std::exception& e) {
    WriteUserProtocol(std::string("159. Ошибка при получении значений из связанного словаря : ") +
                      e.what());
    return kSqlError;
  }
}

int32_t TKernel::voclnkSetValues(const std::string& vocab0_name, const std::string& vocab1_name,
                                 int32_t vocab0_ID, const Variant& list) {
  if (!Registered()) return kSqlEof;
  MarkActivity();
  db::Query& del = statements_.qVocLnkDeleteLinks;
  try {
    del.SetVariable("VALUE0_ID", vocab0_ID);
    del.SetVariable("VOCAB0_NAME", vocab0_name);
    del.SetVariable("VOCAB1_NAME", vocab1_name);
    del.Execute();
  } catch (const std::exception& e) {
    WriteUserProtocol(
        std::string("161. Ошибка при установке значений в связанные словари [удаление] : ") +
        e.what());
    return kSqlError;
  }
  db::Query& insert = statements_.qVocLnkInsertLink;
  try {
    const core::TAnyArray links =
        core::TAnyArray::CreateFromVariant(list, true, core::NullAware::kOn);
    for (int32_t row = 0; row < links.Count(); ++row) {
      insert.SetVariable("VALUE0_ID", vocab0_ID);
      insert.SetVariable("VALUE1_ID", links.GetValue(row, 0).ToInt32());
      insert.Execute();
    }
    // Without links the deletion waits for the client's commit.
    if (links.Count() > 0) insert.GetSession()->Commit();
    return kOk;
  } catch (const std::exception& e) {
    WriteUserProtocol(std::string("161. Ошибка при установке значений в связанные словари : ") +
                      e.what());
    return kSqlError;
  }
}

void TKernel::voclnkInsertValue() {
  // Reserved: clients call it and expect nothing.
}

}  // namespace talvex::kernel
