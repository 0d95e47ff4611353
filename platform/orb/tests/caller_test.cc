/*
 * Checks that HostOfAddress keeps only the host of a "giop:tcp:host:port" address, strips the
 * brackets from an IPv6 host, and answers empty when it cannot find one. It also checks that
 * CallerScope sets the caller only while it lives, and that a nested scope restores the outer
 * caller when it ends.
 */
#include "platform/orb/caller.h"

#include <gtest/gtest.h>

namespace talvex::orb {
namespace {

TEST(Caller, HostOfAddressLeavesOutTheTransportAndThePort) {
  const struct {
    const char* address;
    const char* host;
  } cases[] = {
      {"giop:tcp:127.0.0.1:40412", "127.0.0.1"},
      {"giop:tcp:127.0.0.2:1", "127.0.0.2"},
      {"giop:tcp:[::1]:40412", "::1"},
      {"giop:tcp:[::1", ""},
      {"giop:unix:", ""},
      {"", ""},
      {"nonsense", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(HostOfAddress(c.address), c.host) << c.address;
}

TEST(Caller, TheScopeSetsTheCallerForItsLengthOnly) {
  EXPECT_EQ(CallerAddress(), "");
  {
    CallerScope outer("giop:tcp:10.0.0.1:5");
    EXPECT_EQ(CallerHost(), "10.0.0.1");
    {
      // A null address clears the caller for as long as the inner scope lasts.
      CallerScope in_process(nullptr);
      EXPECT_EQ(CallerAddress(), "");
    }
    EXPECT_EQ(CallerAddress(), "giop:tcp:10.0.0.1:5");
  }
  EXPECT_EQ(CallerAddress(), "");
}

}  // namespace
}  // namespace talvex::orb
