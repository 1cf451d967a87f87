// The data sources' tests set the device's clocks: the fake clocks are the
// foundation's before any test runs, and each test starts with every one of
// them the real one, so that the whole program runs each test as it runs
// alone.
#include <gtest/gtest.h>

#include "support/FakeTime.h"

namespace {

class RealClocksAtEachStart : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo&) override { Kx::Test::FakeTimeFactory::Install(); }
};

class FakeClocksFirst : public ::testing::Environment {
 public:
  void SetUp() override {
    Kx::Test::FakeTimeFactory::Install();
    ::testing::UnitTest::GetInstance()->listeners().Append(new RealClocksAtEachStart);
  }
};

::testing::Environment* const s_fakeClocks = ::testing::AddGlobalTestEnvironment(new FakeClocksFirst);

}  // namespace
