#include "platform/text/clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace talvex::text {
namespace {

// Sets TZ for one scope and puts the old value back.
class ScopedTz {
 public:
  explicit ScopedTz(const char* value) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", value, 1);
  }
  ~ScopedTz() {
    if (old_) {
      setenv("TZ", old_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
  }

 private:
  std::optional<std::string> old_;
};

TEST(LocalZoneName, ReadsTzAsTheCLibraryDoesAndOnlyKnownZones) {
  std::string system;
  {
    ScopedTz none("");
    system = LocalZoneName();
  }
  ASSERT_FALSE(system.empty());

  struct Case {
    const char* tz;
    std::string zone;
  };
  const Case cases[] = {
      {"Europe/Berlin", "Europe/Berlin"},
      {":Asia/Tokyo", "Asia/Tokyo"},
      {"/usr/share/zoneinfo/Asia/Tokyo", "Asia/Tokyo"},
      {"Not/A_Zone", system},          // unknown names fall back to the system's zone
      {"../../../etc/passwd", system},  // never a file outside the zone database
      {"CET-1CEST,M3.5.0,M10.5.0/3", system},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tz);
    ScopedTz tz(c.tz);
    EXPECT_EQ(LocalZoneName(), c.zone);
  }
}

}  // namespace
}  // namespace talvex::text
