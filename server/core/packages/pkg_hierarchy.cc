/*
 * Declares the two PKG_HIERARCHY functions as routine descriptors. Each method passes its
 * arguments in declaration order and returns the function's string result.
 */
#include "server/core/packages/pkg_hierarchy.h"

namespace talvex::core {

namespace {

using db::otFloat;
using db::otString;

// The true flag declares these routines locking, so calls on one TPkgHierarchy are serialised by
// its mutex.
const PackageDecl kPackage{"PKG_HIERARCHY", true};

const PackageRoutine kGetResourceName =
    kPackage.Function("GET_RESOURCE_NAME", otString,
                      {In("DESCR$", otString), In("TDESCR$", otString), In("DELIMETER$", otString),
                       In("SHOW_KIND", otFloat)});
const PackageRoutine kGetVocabsName =
    kPackage.Function("GET_VOCABS_NAME", otString,
                      {In("CODE$", otFloat), In("TCODE$", otFloat), In("VOCAB_NAME$", otString),
                       In("DELIMETER$", otString), In("SHOW_KIND", otFloat)});

}  // namespace

std::string TPkgHierarchy::GetResourceName(const std::string& descr, const std::string& tdescr,
                                           const std::string& delimeter, double show_kind) {
  // All four parameters are IN, so the argument list matches the declaration one for one and outs
  // stays empty.
  return Call(kGetResourceName, {descr, tdescr, delimeter, show_kind}).result.AsString();
}

std::string TPkgHierarchy::GetVocabsName(double code, double tcode, const std::string& vocab_name,
                                         const std::string& delimeter, double show_kind) {
  return Call(kGetVocabsName, {code, tcode, vocab_name, delimeter, show_kind}).result.AsString();
}

std::vector<const PackageRoutine*> TPkgHierarchy::Routines() {
  // Routines lists both descriptors, the same objects the methods call with.
  return {&kGetResourceName, &kGetVocabsName};
}

}  // namespace talvex::core
