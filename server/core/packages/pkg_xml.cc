#include "server/core/packages/pkg_xml.h"

namespace talvex::core {

namespace {

using enum BindType;

const PackageDecl kPackage{"PKG_XML", false};

const PackageRoutine kQueryFilter = kPackage.Function(
    "QUERY_FILTER", kString,
    {CallerObject("XML_SYS$", "T_VARCHAR2S"), CallerObject("XML_USER$", "T_VARCHAR2S"),
     CallerObject("STR_FILTER", "T_VARCHAR2S"), In("QUERY_MODE", kFloat),
     NewObject("STATEMENT$", "T_VARCHAR2S"), In("PMASK", kFloat), In("PERMISSIONS", kFloat)});
const PackageRoutine kQuerySet = kPackage.Function(
    "QUERY_SET", kCursor,
    {CallerObject("XML_SYS$", "T_VARCHAR2S"), CallerObject("XML_USER$", "T_VARCHAR2S"),
     CallerObject("STR_FILTER", "T_VARCHAR2S"), In("QUERY_OUT$", kBoolean),
     In("QUERY_MODE", kFloat), NewObject("STATEMENT$", "T_VARCHAR2S"), Out("ERR_MESSAGE$", kString),
     In("PMASK", kFloat), In("PERMISSIONS", kFloat)});

}  // namespace

std::vector<const PackageRoutine*> TPkgXml::Routines() { return {&kQueryFilter, &kQuerySet}; }

}  // namespace talvex::core
