#include "server/kernel/report_job_statements.h"

namespace talvex::kernel {
namespace {

using db::otBLOB;
using db::otDate;
using db::otFloat;
using db::otInteger;
using db::otString;

const db::StatementSet kReportJobs("kernel report jobs", {
    // The newest run of report DOC_REP_ID for user CT_ITEM_ID, each table with the output kind
    // of the report query of that name (1 when none says), ordered by ORDER_NUM as text.
    {"QGetSqlReport",
     "select t.order_num, t.table_name, t.sql_state, t.rep_date, t.history_id,\n"
     "       nvl(q.out_kind, '1') as out_kind\n"
     "  from t_report t\n"
     "  left join (select n.doc_prop_value as table_name, o.doc_prop_value as out_kind\n"
     "               from doc_references r\n"
     "               join doc_properties n on n.document_id = r.doctarget_id\n"
     "                and n.docprop_id = get_docpropid_byname('NAME', 'REPQUERY')\n"
     "                and n.repeat = 0 and n.multi = 0\n"
     "               left join doc_properties o on o.document_id = r.doctarget_id\n"
     "                and o.docprop_id = get_docpropid_byname('OUTPUT_TYPE', 'REPQUERY')\n"
     "                and o.repeat = 0 and o.multi = 0\n"
     "              where r.docsource_id = :DOC_REP_ID\n"
     "                and r.docpropsource_id =\n"
     "                    get_docpropid_byname('DOCQUERY-REF-REPQUERY', 'DOCQUERY')) q\n"
     "    on q.table_name = t.table_name\n"
     " where t.id = (select max(m.id) from t_report m\n"
     "                where m.doc_rep_id = :DOC_REP_ID and m.ct_item_id = :CT_ITEM_ID)\n"
     "   and t.doc_rep_id = :DOC_REP_ID and t.ct_item_id = :CT_ITEM_ID\n"
     " order by to_char(t.order_num)",
     {{"DOC_REP_ID", otInteger}, {"CT_ITEM_ID", otInteger}}},
    // The criteria are bound (one T_DOCF_CRITERIES), never written into the text.
    {"GetHistoryReport",
     "begin\n"
     "TYPES_CRITERIES.CLEAR;\n"
     "TYPES_CRITERIES.PUT_CRITERIES(:CRITERIES);\n"
     "  :SAVE_RESULT := \n"
     "pkg_mdb_report.get_report\n"
     "(   num_report => :num_report,\n"
     "    criteries$ => TYPES_CRITERIES.GET_CRITERIES,\n"
     "    date$ => :date$,\n"
     "    lob => :lob,\n"
     "    errm => :EMSG_SAVE$);\n"
     "end;",
     {db::Object("CRITERIES", "T_DOCF_CRITERIES"), {"SAVE_RESULT", otFloat},
      {"NUM_REPORT", otInteger}, {"DATE$", otDate}, {"LOB", otBLOB}, {"EMSG_SAVE$", otString}}},
});

}  // namespace

const db::StatementSet& ReportJobStatements() { return kReportJobs; }

}  // namespace talvex::kernel
