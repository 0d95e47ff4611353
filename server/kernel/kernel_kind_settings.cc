// Settings of a document kind the client's kind editor reads and writes: which properties are
// mandatory in which status, the browser colour of each status, and the view path of a
// resource field.
#include <exception>
#include <string>

#include "platform/db/query.h"
#include "server/core/tables/any_array.h"
#include "server/core/tables/query_table.h"
#include "server/core/users/users_registry.h"
#include "server/kernel/kernel.h"
#include "server/kernel/kernel_status.h"

namespace talvex::kernel {
namespace {

// Answered by GetResourceFPathByDescr when no row matches, distinct from kSqlError.
constexpr int32_t kNotFound = -1;
// Answered by GetResourceFPathByDescr on an exception, in place of kSqlError.
constexpr int32_t kResourcePathFailure = -1102;

}  // namespace

// Writes to the user's entry in the users registry, the same way the folder failures do.
void TKernel::WriteDirectProtocol(const std::string& text) {
  FUsrMgr->SQLUser(FUserNum, text, -1, false);
}

// Three integer columns per row; it only reads, so nothing is committed.
int32_t TKernel::DocFGetNotNullListPlan(int32_t type_id, Variant& list) {
  if (!Registered()) return kSqlEof;
  db::Query& q = statements_.forms.qDocFGetNotNullListPlan;
  try {
    q.SetVariable("DOCKIND_ID", type_id);
    core::QueryToAnyArray(q, {core::akInteger, core::akInteger, core::akInteger}, list);
    q.Close();
    return kOk;
  } catch (const std::exception& e) {
    WriteUserProtocol(std::string("Не могу получить данные об обязательности для типа : ") +
                      e.what());
    return kSqlError;
  }
}

// Executes and commits on the query's own session; on a failure that session is rolled back, which
// also discards any other uncommitted work on it.
int32_t TKernel::DocPUpdateEventColor(int32_t type_id, int32_t event_id,
                                      const std::string& ecolor) {
  if (!Registered()) return kSqlEof;
  db::Query& q = statements_.forms.QUpdateEventColor;
  try {
    q.SetVariable("TYPE_ID", type_id);
    q.SetVariable("EVENT_ID", event_id);
    q.SetVariable("ECOLOR", ecolor);
    q.Execute();
    q.GetSession()->Commit();
    return kOk;
  } catch (const std::exception& e) {
    q.GetSession()->Rollback();
    WriteDirectProtocol(std::string("Настройка цвета события : ") + e.what());
    return kSqlError;
  }
}

// Rows of an integer and a string column; it only reads, so nothing is committed.
int32_t TKernel::DocPColorList(int32_t type_id, Variant& list) {
  if (!Registered()) return kSqlEof;
  db::Query& q = statements_.forms.QColorList;
  try {
    q.SetVariable("TYPE_ID", type_id);
    core::QueryToAnyArray(q, {core::akInteger, core::akString}, list);
    q.Close();
    return kOk;
  } catch (const std::exception& e) {
    WriteDirectProtocol(std::string("Не могу получить цвета событий : ") + e.what());
    return kSqlError;
  }
}

int32_t TKernel::GetResourceFPathByDescr(const std::string& descr, std::string& fpath) {
  fpath.clear();
  if (!Registered()) return kSqlEof;
  MarkActivity();
  db::Query& q = statements_.forms.qGetResourceFpath;
  try {
    // Closed before binding because an earlier call that found no row returns before its own
    // Close, leaving the query open.
    q.Close();
    q.SetVariable("DESCR", descr);
    q.Execute();
    // fpath stays empty when no row matches and on failure, since it was cleared above; only the
    // first column of the first row is used.
    if (q.Eof()) return kNotFound;
    fpath = q.Field(0).AsString();
    q.Close();
    return kOk;
  } catch (const std::exception& e) {
    WriteUserProtocol(std::string("Ошибка при получении VIEW - поля для ресурсов : ") + e.what());
    return kResourcePathFailure;
  }
}

}  // namespace talvex::kernel
