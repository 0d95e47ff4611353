/*
 * Collects the eight server interface tables, each once, in a vector built on the first call and
 * kept for later calls, so that checks can walk every table.
 */
#pragma once
// Every interface table of the server, for the checks that walk them all.
#include <vector>

#include "platform/orb/operation.h"
#include "server/remote/docformz_interface.h"
#include "server/remote/documents_interface.h"
#include "server/remote/equipment_interface.h"
#include "server/remote/kernel_interface.h"
#include "server/remote/report_xls_interface.h"
#include "server/remote/resources_interface.h"
#include "server/remote/user_manager_interface.h"
#include "server/remote/vocs_manager_interface.h"

namespace talvex::remote::testing {

inline const std::vector<const orb::InterfaceDecl*>& ServerInterfaces() {
  static const std::vector<const orb::InterfaceDecl*> decls = {
      &KernelInterface(),    &UserManagerInterface(), &ResourcesInterface(),
      &EquipmentInterface(), &DocumentsInterface(),   &DocFormzInterface(),
      &ReportXlsInterface(), &VocsManagerInterface()};
  return decls;
}

}  // namespace talvex::remote::testing
