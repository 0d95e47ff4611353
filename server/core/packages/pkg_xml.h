#pragma once
// TPkgXml: the wrapper of PKG_XML, which turns XML search filters into SQL statements and
// counts their hits. Takes no lock: one thread at a time.
#include <memory>
#include <string>
#include <vector>

#include "platform/db/object_value.h"
#include "platform/db/query.h"
#include "platform/db/value.h"
#include "server/core/packages/package_wrapper.h"

namespace talvex::core {

class TPkgXml : public PackageWrapper {
 public:
  // The filters are T_VARCHAR2S instances; statement gets a new "T_VARCHAR2S" with the
  // statement's pieces. Answers the package's message, empty on success.
  std::string QueryFilter(db::ObjectValue& xml_sys, db::ObjectValue& xml_user,
                          db::ObjectValue& str_filter, double query_mode,
                          db::ObjectValue& statement, double pmask, double permissions);
  // The hit count as a cursor (its first field); statement and err_message as above.
  std::unique_ptr<db::Query> QuerySet(db::ObjectValue& xml_sys, db::ObjectValue& xml_user,
                                      db::ObjectValue& str_filter, const db::Value& query_out,
                                      double query_mode, db::ObjectValue& statement,
                                      std::string& err_message, double pmask, double permissions);

  static std::vector<const PackageRoutine*> Routines();
};

}  // namespace talvex::core
