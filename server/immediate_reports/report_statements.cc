#include "server/immediate_reports/report_statements.h"

namespace talvex::immediate_reports {
namespace {

using db::otBLOB;
using db::otFloat;
using db::otInteger;
using db::otString;

const db::StatementSet kReports("immediate reports", {
    {"Criteria",
     "begin TYPES_CRITERIES.CLEAR; TYPES_CRITERIES.PUT_CRITERIES(:CRITERIES); end;",
     {db::Object("CRITERIES", "T_DOCF_CRITERIES")}},
    {"QGetCrit",
     "select cr_value#0 cvalue from unnest(types_criteries.get_criteries()) where cr_name = :PNAME",
     {{"PNAME", otString}}},
    {"TemplateNumber",
     "select nvl(get_simple_field_as_number(:REGIME,'RMDB','REPORTS'),-1) as content_id from dual",
     {{"REGIME", otInteger}}},
    {"SaveBody", "update doc_reports set lob = :LOB where id = :ID",
     {{"LOB", otBLOB}, {"ID", otFloat}}},
});

}  // namespace

const db::StatementSet& ReportStatements() { return kReports; }

}  // namespace talvex::immediate_reports
