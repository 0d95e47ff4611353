#include "server/core/packages/pkg_xml.h"

namespace talvex::core {

namespace {

using enum BindType;

const PackageDecl kPackage{"PKG_XML", false};

const PackageRoutine kQueryFilter = kPackage.Function(
    "QUERY_FILTER", kString,
    {In("XML_SYS$", kObject), In("XML_USER$", kObject), In("STR_FILTER", kObject),
     In("QUERY_MODE", kFloat), NewObject("STATEMENT$", "T_VARCHAR2S"), In("PMASK", kFloat),
     In("PERMISSIONS", kFloat)});
const PackageRoutine kQuerySet = kPackage.Function(
    "QUERY_SET", kCursor,
    {In("XML_SYS$", kObject), In("XML_USER$", kObject), In("STR_FILTER", kObject),
     In("QUERY_OUT$", kBoolean), In("QUERY_MODE", kFloat),
     NewObject("STATEMENT$", "T_VARCHAR2S"), Out("ERR_MESSAGE$", kString), In("PMASK", kFloat),
     In("PERMISSIONS", kFloat)});

}  // namespace

std::vector<const PackageRoutine*> TPkgXml::Routines() { return {&kQueryFilter, &kQuerySet}; }

}  // namespace talvex::core
