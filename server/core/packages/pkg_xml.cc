/*
 * Wraps the two PKG_XML functions. Both take three caller-owned T_VARCHAR2S filters and hand back
 * a new T_VARCHAR2S statement. QUERY_FILTER answers a string, and QUERY_SET answers a cursor that
 * the caller receives as an owned query.
 */
#include "server/core/packages/pkg_xml.h"

namespace talvex::core {

namespace {

using db::otBoolean;
using db::otCursor;
using db::otFloat;
using db::otString;

const PackageDecl kPackage{"PKG_XML", false};

// STATEMENT$ is the only object made, so it is objects[0], and it takes no argument.
const PackageRoutine kQueryFilter = kPackage.Function(
    "QUERY_FILTER", otString,
    {CallerObject("XML_SYS$", "T_VARCHAR2S"), CallerObject("XML_USER$", "T_VARCHAR2S"),
     CallerObject("STR_FILTER", "T_VARCHAR2S"), In("QUERY_MODE", otFloat),
     NewObject("STATEMENT$", "T_VARCHAR2S"), In("PMASK", otFloat), In("PERMISSIONS", otFloat)});
// The cursor result is cursors[0]; STATEMENT$ is still objects[0] because the result is a cursor,
// and ERR_MESSAGE$ is the only plain OUT.
const PackageRoutine kQuerySet = kPackage.Function(
    "QUERY_SET", otCursor,
    {CallerObject("XML_SYS$", "T_VARCHAR2S"), CallerObject("XML_USER$", "T_VARCHAR2S"),
     CallerObject("STR_FILTER", "T_VARCHAR2S"), In("QUERY_OUT$", otBoolean),
     In("QUERY_MODE", otFloat), NewObject("STATEMENT$", "T_VARCHAR2S"),
     Out("ERR_MESSAGE$", otString), In("PMASK", otFloat), In("PERMISSIONS", otFloat)});

}  // namespace

std::string TPkgXml::QueryFilter(db::ObjectValue& xml_sys, db::ObjectValue& xml_user,
                                 db::ObjectValue& str_filter, double query_mode,
                                 db::ObjectValue& statement, double pmask, double permissions) {
  CallResult r =
      Call(kQueryFilter, {xml_sys, xml_user, str_filter, query_mode, pmask, permissions});
  statement = std::move(r.objects[0]);
  return r.result.AsString();
}

std::unique_ptr<db::Query> TPkgXml::QuerySet(db::ObjectValue& xml_sys, db::ObjectValue& xml_user,
                                             db::ObjectValue& str_filter,
                                             const db::Value& query_out, double query_mode,
                                             db::ObjectValue& statement, std::string& err_message,
                                             double pmask, double permissions) {
  // Seven arguments for nine parameters: STATEMENT$ and ERR_MESSAGE$ take none.
  CallResult r =
      Call(kQuerySet, {xml_sys, xml_user, str_filter, query_out, query_mode, pmask, permissions});
  statement = std::move(r.objects[0]);
  err_message = r.outs[0].AsString();
  // Moving the cursor out gives its ownership to the caller; the rest of r is freed on return.
  return std::move(r.cursors[0]);
}

std::vector<const PackageRoutine*> TPkgXml::Routines() { return {&kQueryFilter, &kQuerySet}; }

}  // namespace talvex::core
