#pragma once
// TSendMsg: the wrapper of SEND_MSG, messages to contacts. Takes no lock: one thread at a time.
#include <vector>

#include "server/core/packages/package_wrapper.h"

namespace talvex::core {

class TSendMsg : public PackageWrapper {
 public:
  static std::vector<const PackageRoutine*> Routines();
};

}  // namespace talvex::core
