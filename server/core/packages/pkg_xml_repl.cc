#include "server/core/packages/pkg_xml_repl.h"

namespace talvex::core {

namespace {

using enum BindType;

const PackageDecl kPackage{"PKG_XML_REPL", true};

// PARAMS is the caller's object, which the procedure fills.
const PackageRoutine kDocFetch = kPackage.Procedure("DOC_FETCH", {InOut("PARAMS", kObject)});
const PackageRoutine kDocFetchProperties =
    kPackage.Procedure("DOC_FETCH_PROPERTIES", {InOut("PARAMS", kObject)});

}  // namespace

std::vector<const PackageRoutine*> TPkgXmlRepl::Routines() {
  return {&kDocFetch, &kDocFetchProperties};
}

}  // namespace talvex::core
