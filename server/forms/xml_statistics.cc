/*
 * Runs one protocol statement with its job number bound, then reads its rows into the client's
 * compressed table and closes the statement.
 */
#include "server/forms/xml_statistics.h"

#include "server/core/tables/any_array.h"
#include "server/core/tables/query_table.h"

namespace talvex::forms {

// The column kinds follow the select list: the job as an integer, then the timestamp and the
// message as text.
Variant JobStatistic(db::Query& qDocFGetJobStatistic, int32_t JobID) {
  qDocFGetJobStatistic.SetVariable("JOB_ID", JobID);
  Variant list;
  core::QueryToAnyArray(qDocFGetJobStatistic, {core::akInteger, core::akString, core::akString},
                        list);
  qDocFGetJobStatistic.Close();
  return list;
}

Variant XmlStatistic(db::Query& qDocFGetXMLStatistic, int32_t XML_MODE) {
  qDocFGetXMLStatistic.SetVariable("XML_MODE", XML_MODE);
  Variant list;
  // All four columns are read as text, because the statement has already formatted the timestamp.
  core::QueryToAnyArray(qDocFGetXMLStatistic,
                        {core::akString, core::akString, core::akString, core::akString}, list);
  qDocFGetXMLStatistic.Close();
  return list;
}

}  // namespace talvex::forms
