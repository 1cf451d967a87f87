#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

#include "foundation/FoundationFactoryDelegate.h"
#include "foundation/TimeStd.h"

namespace Kx {
namespace Test {

// A foundation time whose steady milliseconds and wall-clock seconds the
// test sets, each on its own as a device's clocks may move; until each is
// set, the real one. timeInMs() is the low half of the steady count. The
// other clock functions are the platform's.
class FakeTime : public Foundation::TimeStd {
 public:
  uint32_t timeInMs() override;
  int64_t steadyTimeInMs() override;
  void Set(int64_t ms);
  void Advance(int64_t ms);

  long time(long* seconds) override;
  void SetTime(long seconds);

 private:
  std::atomic<bool> m_fixed{false};
  std::atomic<int64_t> m_now{0};
  std::atomic<bool> m_wallFixed{false};
  std::atomic<long> m_wallNow{0};
};

// A factory delegate that hands out one FakeTime and the default objects
// otherwise.
class FakeTimeFactory : public Foundation::FoundationFactoryDelegate {
 public:
  // Installs a delegate for the rest of the process (it must be the first
  // factory use) and returns its clock.
  static FakeTime& Install();

  std::shared_ptr<Foundation::Logger> GetLoggerObj() override;
  std::shared_ptr<Foundation::Time> GetTimeObj() override;
  std::shared_ptr<Foundation::SimpleFileSystem::Directory> GetDirectoryObj(
      const std::string& path) override;
  std::shared_ptr<Foundation::TaskManager> GetTaskManagerObj() override;

 private:
  std::shared_ptr<FakeTime> m_time = std::make_shared<FakeTime>();
};

}  // namespace Test
}  // namespace Kx
