/*
 * Declares the PKG_MDB_REPORT functions and maps each to a method. Each method passes only the IN
 * and IN OUT values, copies the OUT values back by position in CallResult::outs, and returns the
 * numeric result. The four plain job functions share the shape built by JobFunction. CREATE_REPORT
 * and CREATE_REPORT_JOB are declared by hand because they add an IN OUT directory, and
 * CREATE_REPORT also takes the caller's query object.
 */
#include "server/core/packages/pkg_mdb_report.h"

namespace talvex::core {

namespace {

using db::otFloat;
using db::otString;

// false: these routines are not locking.
const PackageDecl kPackage{"PKG_MDB_REPORT", false};

// The jobs that take a report document and the criteria text.
PackageRoutine JobFunction(std::string name, std::string document_param) {
  // Example: JobFunction("CREATE_FILE_JOB", "DOCUMENT_ID_REPORT$") declares a float function of
  // DOCUMENT_ID_REPORT$ IN, CRITERIES IN and ERRM OUT, so callers pass two arguments and read ERRM
  // from outs[0].
  return kPackage.Function(
      std::move(name), otFloat,
      {In(std::move(document_param), otFloat), In("CRITERIES", otString), Out("ERRM", otString)});
}

const PackageRoutine kCreateFileJob = JobFunction("CREATE_FILE_JOB", "DOCUMENT_ID_REPORT$");
const PackageRoutine kCreateHtmlJob = JobFunction("CREATE_HTML_JOB", "DOCUMENT_ID_REPORT$");
const PackageRoutine kCreateReport =
    kPackage.Function("CREATE_REPORT", otFloat,
                      {In("DOCUMENT_ID$", otFloat), CallerObject("QUERY", "T_QUERY_REP_LIST"),
                       InOut("ORA_DIR", otString), Out("FILE", otString), Out("ERRM", otString)});
const PackageRoutine kCreateReportJob = kPackage.Function(
    "CREATE_REPORT_JOB", otFloat,
    {In("DOCUMENT_ID$", otFloat), In("DOCUMENT_ID_REPORT$", otFloat), InOut("ORA_DIR", otString),
     In("CRITERIES", otString), Out("ERRM", otString)});
const PackageRoutine kCreateTablesJob = JobFunction("CREATE_TABLES_JOB", "DOCUMENT_ID_REPORT$");
// Only this job names its document parameter DOCUMENT_ID_QUERY$.
const PackageRoutine kCreateTablesQueryJob =
    JobFunction("CREATE_TABLES_QUERY_JOB", "DOCUMENT_ID_QUERY$");

}  // namespace

double TPkgMdbReport::CreateFileJob(double document_id_report, const std::string& criteries,
                                    std::string& errm) {
  CallResult r = Call(kCreateFileJob, {document_id_report, criteries});
  errm = r.outs[0].AsString();
  return r.result.AsFloat();
}

double TPkgMdbReport::CreateHtmlJob(double document_id_report, const std::string& criteries,
                                    std::string& errm) {
  CallResult r = Call(kCreateHtmlJob, {document_id_report, criteries});
  errm = r.outs[0].AsString();
  return r.result.AsFloat();
}

double TPkgMdbReport::CreateReport(double document_id, db::ObjectValue& query, std::string& ora_dir,
                                   std::string& file, std::string& errm) {
  // The query object takes no slot in outs, so ORA_DIR, FILE and ERRM sit at indices 0, 1 and 2 in
  // declaration order.
  CallResult r = Call(kCreateReport, {document_id, query, ora_dir});
  ora_dir = r.outs[0].AsString();
  file = r.outs[1].AsString();
  errm = r.outs[2].AsString();
  return r.result.AsFloat();
}

double TPkgMdbReport::CreateReportJob(double document_id, double document_id_report,
                                      std::string& ora_dir, const std::string& criteries,
                                      std::string& errm) {
  // ORA_DIR is IN OUT, so it is passed as an argument and also read back as outs[0], ahead of
  // ERRM.
  CallResult r = Call(kCreateReportJob, {document_id, document_id_report, ora_dir, criteries});
  ora_dir = r.outs[0].AsString();
  errm = r.outs[1].AsString();
  return r.result.AsFloat();
}

double TPkgMdbReport::CreateTablesJob(double document_id_report, const std::string& criteries,
                                      std::string& errm) {
  CallResult r = Call(kCreateTablesJob, {document_id_report, criteries});
  errm = r.outs[0].AsString();
  return r.result.AsFloat();
}

double TPkgMdbReport::CreateTablesQueryJob(double document_id_query, const std::string& criteries,
                                           std::string& errm) {
  CallResult r = Call(kCreateTablesQueryJob, {document_id_query, criteries});
  errm = r.outs[0].AsString();
  return r.result.AsFloat();
}

std::vector<const PackageRoutine*> TPkgMdbReport::Routines() {
  // Lists all six descriptors in declaration order.
  return {&kCreateFileJob,   &kCreateHtmlJob,   &kCreateReport,
          &kCreateReportJob, &kCreateTablesJob, &kCreateTablesQueryJob};
}

}  // namespace talvex::core
