// Lookups of the schema itself for the designer of document kinds (tables, columns,
// vocabularies, the DOCF_ functions), and the client's own SQL: a test run of any text, and
// (id, text) queries run read-only.
#include <exception>
#include <optional>
#include <string>

#include "platform/db/query.h"
#include "server/core/tables/any_array.h"
#include "server/core/tables/query_table.h"
#include "server/docformz/docformz.h"
#include "server/docformz/docformz_status.h"
#include "server/forms/client_queries.h"
#include "server/forms/kind_lookups.h"

namespace talvex::docformz {

int32_t TDocFormz::DocPGetAllTablesList(Variant& list) {
  if (!Registered()) return kSqlEof;
  return SharedLookup(forms::GetAllTablesList(statements_.lookups, list));
}

int32_t TDocFormz::DocPGetVocabsList(Variant& list) {
  if (!Registered()) return kSqlEof;
  return SharedLookup(forms::GetVocabsList(statements_.lookups, list));
}

int32_t TDocFormz::DocPGetTableFieldsList(const std::string& table_name, Variant& list) {
  if (!Registered()) return kSqlEof;
  return SharedLookup(forms::GetTableFieldsList(statements_.lookups, table_name, list));
}

int32_t TDocFormz::DocPGetFunctionList(Variant& list) {
  return Operation(
      {.message = "768. SQL ошибка при получении списка встроенных функций для простых полей "
                  "документа : "},
      [&] {
        db::Query& q = statements_.kinds.qDocPGetFunctionList;
        core::QueryToAnyArray(q, {core::akString}, list);
        q.Close();
        return kOk;
      });
}

int32_t TDocFormz::DocPTestSQL(const std::string& SQL, std::string& err_str) {
  err_str.clear();
  return Operation({.message = "DocPTest : ", .error = &err_str}, [&] {
    // Whatever the text does stays open for the client's next commit or rollback.
    db::Query& q = statements_.kinds.qDocPTestSQL;
    q.Close();
    q.SetVariable("SQL", SQL);
    q.Execute();
    q.Close();
    return kOk;
  });
}

int32_t TDocFormz::DocPGetSQLdata(const std::string& SQL_string, Variant& list) {
  return Operation(
      {.message = "784. SQL ошибка при получении данных по выборке из таблицы : ", .handle = true},
      [&] { return forms::ClientPairs(CurrentSession(), SQL_string, std::nullopt, list); });
}

int32_t TDocFormz::DocPGetSqlView(const std::string& SQL_string, int32_t ID, Variant& list) {
  return Operation(
      {.message = "784. SQL ошибка при получении данных по выборке из таблицы : ", .handle = true},
      [&] { return forms::ClientPairs(CurrentSession(), SQL_string, ID, list); });
}

}  // namespace talvex::docformz
