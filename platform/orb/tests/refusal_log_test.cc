// The lines about refused calls: one per key and interval, the count held back between them
// going with the next line or with a flush, and a bounded number of keys followed.
#include "platform/orb/refusal_log.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace talvex::orb {
namespace {

using namespace std::chrono_literals;

class RefusalLogTest : public ::testing::Test {
 protected:
  RefusalLogTest() {
    log_.SetWriter([this](const std::string& line) { lines_.push_back(line); });
  }

  RefusalLog log_{10s};
  RefusalLog::Clock::time_point t0_{std::chrono::hours(1)};
  std::vector<std::string> lines_;
};

TEST_F(RefusalLogTest, OneLinePerKeyAndIntervalWithTheCountHeldBackBetween) {
  log_.Refused("object 1", "a", t0_);
  for (int i = 0; i < 5; ++i) log_.Refused("object 1", "b", t0_ + 1s);
  log_.Refused("object 2", "other", t0_ + 2s);  // another key has a line of its own
  log_.Flush(t0_ + 9s);                          // within the interval: nothing yet
  EXPECT_EQ(lines_, (std::vector<std::string>{"a", "other"}));

  log_.Refused("object 1", "c", t0_ + 10s);
  EXPECT_EQ(lines_.back(), "c; с прошлой строки ещё таких же: 5");

  log_.Refused("object 1", "d", t0_ + 11s);
  log_.Refused("object 1", "e", t0_ + 12s);
  log_.Flush(t0_ + 19s);
  EXPECT_EQ(lines_.size(), 3u);
  log_.Flush(t0_ + 20s);  // the burst stopped: its count still reaches the log, once
  log_.Flush(t0_ + 40s);
  EXPECT_EQ(lines_, (std::vector<std::string>{"a", "other",
                                              "c; с прошлой строки ещё таких же: 5",
                                              "e; с прошлой строки таких же: 2"}));
  // A key forgotten by the flushes starts again with a line at once.
  log_.Refused("object 2", "again", t0_ + 41s);
  EXPECT_EQ(lines_.back(), "again");
}

TEST_F(RefusalLogTest, KeysPastTheMostShareOneKey) {
  for (std::size_t i = 0; i < RefusalLog::kMostKeys; ++i) {
    log_.Refused("host " + std::to_string(i), "line " + std::to_string(i), t0_);
  }
  log_.Refused("host new", "first new", t0_);
  log_.Refused("host newer", "second new", t0_);
  EXPECT_EQ(lines_.size(), RefusalLog::kMostKeys + 1);
  EXPECT_EQ(lines_.back(), "first new");
  log_.Flush(t0_ + 10s);
  EXPECT_EQ(lines_.back(), "second new; с прошлой строки таких же: 1");
}

}  // namespace
}  // namespace talvex::orb
