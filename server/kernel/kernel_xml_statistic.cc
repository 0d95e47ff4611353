// The protocol an XML exchange filed in xml_trace under its job number, newest first, read on
// the client's main session.
#include <exception>
#include <memory>
#include <string>

#include "platform/db/query.h"
#include "server/forms/xml_statistics.h"
#include "server/kernel/kernel.h"
#include "server/kernel/kernel_status.h"

namespace talvex::kernel {

int32_t TKernel::DocFGetXMLStatistic(const Variant& /*XML_PATH: not read*/, int32_t XML_MODE,
                                     Variant& list) {
  if (!Registered()) return kSqlEof;
  MarkActivity();
  const std::unique_ptr<db::Query> q = StatementOn(statements_.xml.qDocFGetXMLStatistic, *FSession);
  try {
    list = forms::XmlStatistic(*q, XML_MODE);
    return kOk;
  } catch (const std::exception& e) {
    WriteUserProtocol(std::string("803. SQL при получении протокола XML : ") + e.what());
    HandleSqlError(e.what());
    return kSqlError;
  }
}

}  // namespace talvex::kernel
