// Measurement units for the designer of document kinds: the names of a family of patterns, a
// unit's id by name (added when missing) and its name by id, and every named unit.
#include <exception>
#include <string>

#include "platform/db/query.h"
#include "server/core/tables/any_array.h"
#include "server/core/tables/query_table.h"
#include "server/docformz/docformz.h"
#include "server/docformz/docformz_status.h"
#include "server/forms/kind_lookups.h"

namespace talvex::docformz {

int32_t TDocFormz::DocPGetMUList(int32_t pattern, Variant& list) {
  if (!Registered()) return kSqlEof;
  return SharedLookup(forms::GetMUList(statements_.lookups, pattern, list));
}

int32_t TDocFormz::DocPGetMUid(int32_t pattern, const std::string& mu_name, int32_t& mu_id) {
  return Operation(
      {.message = "764. SQL ошибка при чтении или добавлении единицы измерения : "}, [&] {
        db::Query& q = statements_.kinds.qDocPGetMUid;
        q.SetVariable("MU_ID", db::Value());
        q.SetVariable("MU_NAME", mu_name);
        q.SetVariable("PATTERN", pattern);
        q.Execute();  // an added unit waits for the client's next commit
        mu_id = static_cast<int32_t>(q.GetVariable("MU_ID").AsInteger());
        return kOk;
      });
}

int32_t TDocFormz::DocPGetMU(int32_t /*pattern: a unit's id says it all*/, int32_t mu_id,
                             std::string& mu_name) {
  mu_name.clear();
  if (!Registered()) return kSqlEof;
  return SharedLookup(forms::GetMU(statements_.lookups, mu_id, mu_name));
}

int32_t TDocFormz::DocFGetMUAllList(int32_t /*ID: takes no part*/, Variant& list) {
  return Operation(
      {.message = "785. SQL ошибка при получении списка единиц измерения : ", .handle = true},
      [&] {
        db::Query& q = statements_.kinds.qDocFGetMUallList;
        Variant rows;
        const int32_t count =
            core::QueryToAnyArray(q, {core::akInteger, core::akString, core::akInteger}, rows);
        q.Close();
        if (count == 0) return kSqlEof;
        list = rows;
        return kOk;
      });
}

}  // namespace talvex::docformz
