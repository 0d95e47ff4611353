#pragma once
// The protocols of the XML exchange as the client's lists, for the kernel and the document
// forms object alike; each runs the statement of its own XmlStatements on the session it
// chooses and writes its own failure line.
#include <cstdint>

#include "platform/db/query.h"
#include "platform/variant/variant.h"

namespace talvex::forms {

// The rows of the job JobID (qDocFGetJobStatistic) as a compressed table: JOB (integer), the
// timestamp text and JOB_MESSAGE. Throws the database's error.
Variant JobStatistic(db::Query& qDocFGetJobStatistic, int32_t JobID);
// The xml_trace rows of the job number XML_MODE (qDocFGetXMLStatistic), newest first, as a
// compressed table of four texts: root, path, timestamp text, message. Throws the database's
// error.
Variant XmlStatistic(db::Query& qDocFGetXMLStatistic, int32_t XML_MODE);

}  // namespace talvex::forms
