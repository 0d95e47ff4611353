// The protocol an XML exchange filed in xml_trace under its job number, newest first, read on
// the client's main session.
#include <exception>
#include <memory>
#include <string>

#include "platform/db/query.h"
#include "server/core/tables/any_array.h"
#include "server/core/tables/query_table.h"
#include "server/kernel/kernel.h"
#include "server/kernel/kernel_status.h"

namespace talvex::kernel {

int32_t TKernel::DocFGetXMLStatistic(const Variant& /*XML_PATH: not read*/, int32_t XML_MODE,
                                     Variant& list) {
  if (!Registered()) return kSqlEof;
  MarkActivity();
  const std::unique_ptr<db::Query> q = StatementOn(statements_.forms.qDocFGetXMLStatistic, *FSession);
  try {
    q->SetVariable("XML_MODE", XML_MODE);
    core::QueryToAnyArray(
        *q, {core::akString, core::akString, core::akString, core::akString}, list);
    return kOk;
  } catch (const std::exception& e) {
    WriteUserProtocol(std::string("803. SQL при получении протокола XML : ") + e.what());
    HandleSqlError(e.what());
    return kSqlError;
  }
}

}  // namespace talvex::kernel
