// Lists of (id, text) pairs by a query the client writes (server/forms, shared with the
// document forms object). The text runs as one statement that cannot write and leaves the
// client's transaction as it was; anything else fails with the text in the protocol.
#include <exception>
#include <optional>
#include <string>

#include "server/forms/client_queries.h"
#include "server/kernel/kernel.h"
#include "server/kernel/kernel_status.h"

namespace talvex::kernel {

int32_t TKernel::DocPGetSQLdata(const std::string& SQL_string, Variant& list) {
  return ClientPairList(SQL_string, std::nullopt, list);
}

int32_t TKernel::DocPGetSqlView(const std::string& SQL_string, int32_t ID, Variant& list) {
  return ClientPairList(SQL_string, ID, list);
}

int32_t TKernel::ClientPairList(const std::string& sql, std::optional<int32_t> id,
                                Variant& list) {
  list = Variant();
  if (!Registered()) return kSqlEof;
  MarkActivity();
  try {
    return forms::ClientPairs(CurrentSession(), sql, id, list);
  } catch (const std::exception& e) {
    WriteUserProtocol(
        std::string("784. SQL ошибка при получении данных по выборке из таблицы : ") + e.what() +
        " SQL: " + sql);
    HandleSqlError(e.what());
    return kSqlError;
  }
}

}  // namespace talvex::kernel
