/*
 * Wraps two locking PKG_XML_REPL procedures, each taking one caller object declared IN OUT.
 */
#include "server/core/packages/pkg_xml_repl.h"

namespace talvex::core {

namespace {

const PackageDecl kPackage{"PKG_XML_REPL", true};

// PARAMS is the caller's object, which the procedure fills.
const PackageRoutine kDocFetch =
    kPackage.Procedure("DOC_FETCH", {CallerObject("PARAMS", "T_DOC_FETCH", ParamMode::kInOut)});
const PackageRoutine kDocFetchProperties = kPackage.Procedure(
    "DOC_FETCH_PROPERTIES", {CallerObject("PARAMS", "T_DOC_FETCH_PROPERTIES", ParamMode::kInOut)});

}  // namespace

// A procedure has no result and the object is bound from the caller's instance, so nothing is read
// from CallResult.
void TPkgXmlRepl::DocFetch(db::ObjectValue& params) { Call(kDocFetch, {params}); }

void TPkgXmlRepl::DocFetchProperties(db::ObjectValue& params) {
  Call(kDocFetchProperties, {params});
}

std::vector<const PackageRoutine*> TPkgXmlRepl::Routines() {
  return {&kDocFetch, &kDocFetchProperties};
}

}  // namespace talvex::core
