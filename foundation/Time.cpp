#include "foundation/Time.h"

#include <fstream>

namespace Kx {
namespace Foundation {

namespace {

// The system's name of its current start: a new one at every boot. Empty
// where it cannot be read, which leaves the device clock uncompared.
const std::string& BootStart() {
  static const std::string s_start = [] {
    std::ifstream file("/proc/sys/kernel/random/boot_id");
    std::string id;
    std::getline(file, id);
    return id;
  }();
  return s_start;
}

}  // namespace

DeviceClockReading Time::deviceClock() {
  timespec now{};
  // Counts while the device is suspended, unlike the monotonic clock.
  if (clock_gettime(CLOCK_BOOTTIME, &now) != 0) return {};
  return {BootStart(), static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000};
}

ClockReadings Time::readClocks() {
  ClockReadings readings;
  readings.wall = time(nullptr);
  readings.device = deviceClock();
  readings.steadyMs = steadyTimeInMs();
  return readings;
}

}  // namespace Foundation
}  // namespace Kx
