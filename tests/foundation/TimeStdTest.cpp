#include <gtest/gtest.h>

#include <chrono>

#include "foundation/TimeStd.h"
#include "foundation/TimeTask.h"

using namespace Kx::Foundation;

TEST(TimeStdTest, CountsWallClockMillisecondsSinceLoad) {
  const int64_t wall = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
  EXPECT_NEAR(static_cast<double>(TimeStd::GetCurrentTime()), static_cast<double>(wall), 50.0);
  TimeStd time;
  const uint32_t since = time.timeInMs();
  EXPECT_LE(TimeStd::m_baseTimeInMs, TimeStd::GetCurrentTime());
  EXPECT_NEAR(static_cast<double>(since),
              static_cast<double>(TimeStd::GetCurrentTime() - TimeStd::m_baseTimeInMs), 50.0);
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
