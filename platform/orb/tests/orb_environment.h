#pragma once
// A broker of the test process (loopback only) for suites that need a started ORB.
#include <gtest/gtest.h>

#include <memory>

#include "platform/orb/broker.h"
#include "platform/orb/testing/server_process.h"

namespace talvex::orb::testing {

class OrbEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { broker_ = std::make_unique<Broker>(args_.argc, args_.argv); }
  void TearDown() override { broker_.reset(); }
  static Broker& broker() { return *instance->broker_; }

  static OrbEnvironment* instance;

 private:
  LoopbackArgs args_;
  std::unique_ptr<Broker> broker_;
};

}  // namespace talvex::orb::testing
