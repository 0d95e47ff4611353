/*
 * Declares the XML exchange's two statements once, in one table shared by every set. Each entry
 * pairs a member of XmlStatements with its name, SQL text and bind variables. The constructor
 * fills a set from that table, and All answers the members it lists.
 */
#include "server/forms/xml_statements.h"

#include "platform/db/statement_set.h"

namespace talvex::forms {
namespace {

using db::otInteger;
using S = XmlStatements;

// Fixed timestamp formats: the texts must not depend on the session's date format.
const db::StatementTable<XmlStatements> kStatements("forms xml", {
    {&S::qDocFGetJobStatistic,
     {"qDocFGetJobStatistic",
      "select job, to_char(job_timestamp, 'DD.MM.YYYY HH24:MI:SS')"
      " \"TO_CHAR(TRACED.JOB_TIMESTAMP)\", job_message"
      " from (select job, job_timestamp, job_message from job_trace where job = :JOB_ID"
      " union select job, job_timestamp, job_message from job_running where job = :JOB_ID)"
      " traced order by job_timestamp, job_message",
      {{"JOB_ID", otInteger}}}},
    {&S::qDocFGetXMLStatistic,
     {"qDocFGetXMLStatistic",
      "SELECT traced.xml_root, traced.xml_path,"
      " to_char(traced.xml_timestamp, 'DD.MM.YYYY HH24:MI:SS'), traced.xml_message"
      " FROM xml_trace traced WHERE traced.xml_job_num = :XML_MODE"
      " order by traced.xml_timestamp desc",
      {{"XML_MODE", otInteger}}}},
});

}  // namespace

// Every set takes its queries from the one table, so each object's statements carry the same texts
// and binds.
XmlStatements::XmlStatements() { kStatements.Fill(*this); }

// The list follows the table, so a statement added to the table is included here with no other
// change.
std::vector<db::Query*> XmlStatements::All() { return kStatements.Members(*this); }

}  // namespace talvex::forms
