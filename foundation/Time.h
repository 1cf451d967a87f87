#pragma once
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

namespace Kx {
namespace Foundation {

// A reading of the device clock (Time::deviceClock).
struct DeviceClockReading {
  // The start of the device the reading counts from; empty where the
  // platform does not say.
  std::string start;
  int64_t ms = 0;
  // Whether the two count from one known start, and so compare.
  bool SameStart(const DeviceClockReading& other) const { return !start.empty() && start == other.start; }
};

// The clocks read at one moment: the wall clock (time(), which the user or
// the network may set), the device clock, and this process's steady clock,
// which compares with readings of this process alone.
struct ClockReadings {
  long wall = 0;
  DeviceClockReading device;
  // None where not read.
  std::optional<int64_t> steadyMs;
};

// The foundation's time service. timeInMs() counts milliseconds in 32 bits
// and wraps; compare two readings by their signed difference. It and
// steadyTimeInMs() run on a clock that never goes back, so that waits,
// back-offs and time-outs keep their length when the device's clock is
// changed; time() is the wall clock, for dates and expiry. deviceClock()
// is the one clock that every process of the device shares and that no
// setting of the date moves: what those processes compare across time.
class Time {
 public:
  virtual uint32_t timeInMs() = 0;
  virtual clock_t clock() = 0;
  // The next four return the platform's shared static buffers.
  virtual char* asctime(const tm* value) = 0;
  virtual char* ctime(const long* seconds) = 0;
  virtual double difftime(long end, long start) = 0;
  virtual tm* gmtime(const long* seconds) = 0;
  virtual tm* localtime(const long* seconds) = 0;
  virtual long mktime(tm* value) = 0;
  virtual long time(long* seconds) = 0;
  virtual size_t strftime(char* buf, unsigned size, const char* format, const tm* value) = 0;
  // Milliseconds in 64 bits on the same clock as timeInMs(), which is its
  // low half: long delays never wrap.
  virtual int64_t steadyTimeInMs() = 0;
  // Milliseconds since the device started, on its clock that counts while
  // it sleeps, never goes back and never moves when the date or time is
  // set, the same in every process; from 0 again after a restart, which
  // the reading's start tells apart. The platform's by default.
  virtual DeviceClockReading deviceClock();
  // The three clocks, one after the other.
  ClockReadings readClocks();
  virtual ~Time() = default;
};

}  // namespace Foundation
}  // namespace Kx
