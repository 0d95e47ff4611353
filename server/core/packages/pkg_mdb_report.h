#pragma once
// TPkgMdbReport: the wrapper of PKG_MDB_REPORT, which runs reports and queues report jobs.
// The functions answer a number (negative on failure) and a message in ERRM. Takes no lock:
// one thread at a time.
#include <string>
#include <vector>

#include "platform/db/object_value.h"
#include "server/core/packages/package_wrapper.h"

namespace talvex::core {

class TPkgMdbReport : public PackageWrapper {
 public:
  double CreateFileJob(double document_id_report, const std::string& criteries, std::string& errm);
  double CreateHtmlJob(double document_id_report, const std::string& criteries, std::string& errm);
  // query: the caller's T_QUERY_REP_LIST; ora_dir goes in and comes back as the function
  // leaves it.
  double CreateReport(double document_id, db::ObjectValue& query, std::string& ora_dir,
                      std::string& file, std::string& errm);
  // ora_dir goes in and comes back as the function leaves it.
  double CreateReportJob(double document_id, double document_id_report, std::string& ora_dir,
                         const std::string& criteries, std::string& errm);
  double CreateTablesJob(double document_id_report, const std::string& criteries,
                         std::string& errm);
  double CreateTablesQueryJob(double document_id_query, const std::string& criteries,
                              std::string& errm);

  static std::vector<const PackageRoutine*> Routines();
};

}  // namespace talvex::core
