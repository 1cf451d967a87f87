#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

#include "foundation/FoundationFactoryDelegate.h"
#include "foundation/TimeStd.h"

namespace Kx {
namespace Test {

// A foundation time whose clocks the test sets, each on its own as a
// device's clocks may move: this process's steady milliseconds, and the
// device's wall clock and device clock, which the processes forked from this
// one share with it as the processes of a device share its clocks. Until set,
// each is the real one, but for the device clock while only the wall clock is
// set: that clock then goes on as the wall clock is set forward, as if time
// passed, and stays where it is as it is set back, as when the date is set.
// timeInMs() is the low half of the steady count. The other clock functions
// are the platform's.
class FakeTime : public Foundation::TimeStd {
 public:
  FakeTime();
  ~FakeTime() override;
  FakeTime(const FakeTime&) = delete;
  FakeTime& operator=(const FakeTime&) = delete;

  uint32_t timeInMs() override;
  int64_t steadyTimeInMs() override;
  void Set(int64_t ms);
  void Advance(int64_t ms);

  long time(long* seconds) override;
  // Sets the wall clock: once the device clock is set, as the user or the
  // network sets the date, the device clock staying where it is.
  void SetTime(long seconds);

  Foundation::DeviceClockReading deviceClock() override;
  void SetDeviceTime(int64_t ms);
  // Time passes: both clocks move on.
  void Pass(long seconds);
  // The device starts again: its clock counts from `ms` since a start of
  // another name.
  void Restart(int64_t ms);
  // The platform no longer tells which start the device clock counts from.
  void HideDeviceStart();
  // The same in this process alone (and those forked from it after), as
  // where one process of an app may read the device's start and another
  // may not; `hidden` false shows it again.
  void HideDeviceStartHere(bool hidden);
  // Every clock the real one again.
  void Reset();

 private:
  // In memory that forked processes share.
  struct Shared {
    std::atomic<bool> wallFixed{false};
    std::atomic<long> wallNow{0};
    std::atomic<bool> deviceFixed{false};
    std::atomic<int64_t> deviceNow{0};
    std::atomic<int> starts{0};
    std::atomic<bool> startHidden{false};
  };

  std::atomic<bool> m_fixed{false};
  std::atomic<bool> m_startHiddenHere{false};
  std::atomic<int64_t> m_now{0};
  Shared* m_shared;
};

// A factory delegate that hands out one FakeTime and the default objects
// otherwise.
class FakeTimeFactory : public Foundation::FoundationFactoryDelegate {
 public:
  // Installs the delegate for the rest of the process as the first use of
  // the factory, or finds it installed; returns its clock, every clock the
  // real one. Throws when another delegate was installed first.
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
