#pragma once
#include <cstdint>
#include <ctime>

namespace Kx {
namespace Foundation {

// The foundation's time service. timeInMs() counts milliseconds in 32 bits
// and wraps; compare two readings by their signed difference. It and
// steadyTimeInMs() run on a clock that never goes back, so that waits,
// back-offs and time-outs keep their length when the device's clock is
// changed; time() is the wall clock, for dates and expiry.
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
  virtual ~Time() = default;
};

}  // namespace Foundation
}  // namespace Kx
