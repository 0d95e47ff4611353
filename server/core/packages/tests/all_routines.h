#pragma once
// Every routine declared by the twelve wrappers, for the tests that walk them all.
#include <vector>

#include "server/core/packages/docf_calc_call_stack_cover.h"
#include "server/core/packages/documents_package.h"
#include "server/core/packages/pkg_hierarchy.h"
#include "server/core/packages/pkg_mdb_report.h"
#include "server/core/packages/pkg_properties.h"
#include "server/core/packages/pkg_replication.h"
#include "server/core/packages/pkg_values.h"
#include "server/core/packages/pkg_xml.h"
#include "server/core/packages/pkg_xml_repl.h"
#include "server/core/packages/resources_pkg.h"
#include "server/core/packages/send_msg.h"
#include "server/core/packages/types_criteries.h"

namespace talvex::core {

inline std::vector<const PackageRoutine*> AllRoutines() {
  std::vector<const PackageRoutine*> all;
  for (auto list :
       {TDocumentsPackage::Routines(), TPkgHierarchy::Routines(), TResourcesPkg::Routines(),
        TDocfCalcCallStackCover::Routines(), TPkgValues::Routines(), TPkgXml::Routines(),
        TPkgReplication::Routines(), TPkgProperties::Routines(), TPkgXmlRepl::Routines(),
        TPkgMdbReport::Routines(), TSendMsg::Routines(), TTypesCriteries::Routines()})
    all.insert(all.end(), list.begin(), list.end());
  return all;
}

// The declaration of PACKAGE.NAME (the first one, for an overloaded name), or nullptr.
inline const PackageRoutine* FindRoutine(std::string_view package, std::string_view name) {
  for (const PackageRoutine* r : AllRoutines())
    if (r->package == package && r->name == name) return r;
  return nullptr;
}

}  // namespace talvex::core
