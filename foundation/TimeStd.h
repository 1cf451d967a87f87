#pragma once
#include "foundation/Time.h"

namespace Kx {
namespace Foundation {

// The platform's clock functions; timeInMs() and steadyTimeInMs() count
// from when the library was loaded on the platform's steady clock.
class TimeStd : public Time {
 public:
  uint32_t timeInMs() override;
  clock_t clock() override;
  char* asctime(const tm* value) override;
  char* ctime(const long* seconds) override;
  double difftime(long end, long start) override;
  tm* gmtime(const long* seconds) override;
  tm* localtime(const long* seconds) override;
  long mktime(tm* value) override;
  long time(long* seconds) override;
  size_t strftime(char* buf, unsigned size, const char* format, const tm* value) override;
  int64_t steadyTimeInMs() override;

  // Wall-clock milliseconds since the epoch.
  static int64_t GetCurrentTime();
  // The steady clock's milliseconds when the library was loaded.
  static const int64_t m_baseTimeInMs;
};

}  // namespace Foundation
}  // namespace Kx
