#include <gtest/gtest.h>

#include <chrono>

#include "foundation/TimeStd.h"
#include "foundation/TimeTask.h"

using namespace Kx::Foundation;

// GetCurrentTime() is the wall clock; the millisecond counts are the steady
// clock's since load, which a change of the device's clock does not move.
TEST(TimeStdTest, CountsSteadyMillisecondsSinceLoad) {
  const auto since = [](auto reading) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(reading.time_since_epoch()).count();
  };
  EXPECT_NEAR(static_cast<double>(TimeStd::GetCurrentTime()),
              static_cast<double>(since(std::chrono::system_clock::now())), 50.0);
  TimeStd time;
  const int64_t steady = time.steadyTimeInMs();
  EXPECT_GE(steady, 0);
  EXPECT_NEAR(static_cast<double>(steady),
              static_cast<double>(since(std::chrono::steady_clock::now()) - TimeStd::m_baseTimeInMs), 50.0);
  EXPECT_NEAR(static_cast<double>(time.timeInMs()), static_cast<double>(static_cast<uint32_t>(steady)), 50.0);
}

TEST(TimeTaskTest, ReadingsCompareByTheirSignedDifferenceAcrossWraps) {
  struct Case {
    uint32_t a, b;
    bool earlier;
  } cases[] = {
      {1, 2, true},
      {2, 2, false},
      {3, 2, false},
      {0x7FFFFFFAu, 0x80000054u, true},  // across the sign bit
      {0x80000054u, 0x7FFFFFFAu, false},
      {0xFFFFFFF0u, 5, true},  // across the wrap to 0
      {5, 0xFFFFFFF0u, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TimeTask::IsEarlier(c.a, c.b), c.earlier) << std::hex << c.a << " " << c.b;
  }
  TimeTask entry;
  entry.m_dueTime = 0x80000010u;
  EXPECT_FALSE(entry.IsDueAt(0x7FFFFFF0u));
  EXPECT_FALSE(entry.IsDueAt(0x80000010u));
  EXPECT_TRUE(entry.IsDueAt(0x80000011u));
}
