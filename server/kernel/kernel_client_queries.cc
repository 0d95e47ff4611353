// Lists of (id, text) pairs by a query the client writes. The text runs as one statement
// that cannot write and leaves the client's transaction as it was; anything else fails with
// the text in the protocol.
#include <exception>
#include <optional>
#include <string>

#include "platform/db/query.h"
#include "server/core/tables/any_array.h"
#include "server/kernel/kernel.h"
#include "server/kernel/kernel_status.h"

namespace talvex::kernel {
namespace {

// The rows of `q`, executed: field 0 an integer, field 1 a text, by position; -202 for none.
int32_t PairRows(db::Query& q, Variant& list) {
  q.Execute();
  if (q.Eof()) return kSqlEof;
  core::TAnyArray table =
      core::TAnyArray::CreateTyped({core::akInteger, core::akString}, core::NullAware::kOn);
  for (; !q.Eof(); q.Next()) {
    table.AddRow({static_cast<int32_t>(q.Field(0).AsInteger()), q.Field(1).AsString()});
  }
  list = table.SaveToVariant(true);
  return kOk;
}

}  // namespace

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
    db::Query q(&CurrentSession());
    q.SetReadOnly(true);
    q.SetSQL(id ? sql + "=:id" : sql);
    if (id) {
      q.DeclareVariable("ID", db::otInteger);
      q.SetVariable("ID", *id);
    }
    return PairRows(q, list);
  } catch (const std::exception& e) {
    list = Variant();
    WriteUserProtocol(
        std::string("784. SQL ошибка при получении данных по выборке из таблицы : ") + e.what() +
        " SQL: " + sql);
    HandleSqlError(e.what());
    return kSqlError;
  }
}

}  // namespace talvex::kernel
