// The change history of a formalized document's values and references, as the history tables
// keep it: when, by whom, which property and the value it showed from then on.
#include <exception>
#include <string>

#include "platform/db/query.h"
#include "server/core/tables/any_array.h"
#include "server/core/tables/query_table.h"
#include "server/kernel/kernel.h"
#include "server/kernel/kernel_status.h"

namespace talvex::kernel {

int32_t TKernel::GetDocHist(int32_t document_id, Variant& list) {
  if (!Registered()) return kSqlEof;
  db::Query& q = statements_.forms.QGetDocHist;
  try {
    q.SetVariable("DOCUMENT_ID", document_id);
    core::QueryToAnyArray(q, {core::akDateTime, core::akString, core::akString, core::akString},
                          list);
    q.Close();
    return kOk;
  } catch (const std::exception& e) {
    WriteDirectProtocol(std::string("Error during GetDocHist : ") + e.what());
    return kSqlError;
  }
}

int32_t TKernel::GetDocPropHist(int32_t document_id, int32_t docprop_id, Variant& list) {
  if (!Registered()) return kSqlEof;
  db::Query& q = statements_.forms.QGetDocPropHist;
  try {
    q.SetVariable("DOCUMENT_ID", document_id);
    q.SetVariable("DOCPROP_ID", docprop_id);
    core::QueryToAnyArray(q, {core::akDateTime, core::akString, core::akString}, list);
    q.Close();
    return kOk;
  } catch (const std::exception& e) {
    WriteDirectProtocol(std::string("Error during GetDocPropHist : ") + e.what());
    return kSqlError;
  }
}

}  // namespace talvex::kernel
