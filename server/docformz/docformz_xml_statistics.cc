// The protocols of database jobs and of XML exchanges, read on the current session through
// server/forms' statistics.
#include <exception>
#include <string>

#include "server/docformz/docformz.h"
#include "server/docformz/docformz_status.h"
#include "server/forms/xml_statistics.h"

namespace talvex::docformz {

int32_t TDocFormz::DocFGetJobStatistic(int32_t JobID, Variant& list) {
  list = Variant();
  if (!Registered()) return kSqlEof;
  try {
    list = forms::JobStatistic(statements_.xml.qDocFGetJobStatistic, JobID);
    return kOk;
  } catch (const std::exception& e) {
    WriteUserProtocol(std::string("7801.  : ") + e.what());
    return kSqlError;
  }
}

int32_t TDocFormz::DocFGetXMLStatistic(const Variant& /*XML_PATH: not read*/, int32_t XML_MODE,
                                       Variant& list) {
  list = Variant();
  if (!Registered()) return kSqlEof;
  try {
    list = forms::XmlStatistic(statements_.xml.qDocFGetXMLStatistic, XML_MODE);
    return kOk;
  } catch (const std::exception& e) {
    WriteUserProtocol(std::string("803. SQL при получении протокола XML : ") + e.what());
    return kSqlError;
  }
}

}  // namespace talvex::docformz
