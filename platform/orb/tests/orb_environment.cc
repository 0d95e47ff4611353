/*
 * Registers one OrbEnvironment with gtest at static initialization; gtest owns it and runs its
 * SetUp before any test.
 */
#include "platform/orb/tests/orb_environment.h"

namespace talvex::orb::testing {

// The cast is needed because AddGlobalTestEnvironment returns its argument as a plain Environment
// pointer.
OrbEnvironment* OrbEnvironment::instance =
    static_cast<OrbEnvironment*>(::testing::AddGlobalTestEnvironment(new OrbEnvironment));

}  // namespace talvex::orb::testing
