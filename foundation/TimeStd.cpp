/*
 * Implements the clock interface on the platform's C time functions and the steady clock. The
 * millisecond counts subtract a base read once per process, so they start near zero and don't
 * compare between processes. Calendar calls pass through to the C library, converting between long
 * and time_t.
 */
#include "foundation/TimeStd.h"

#include <sys/time.h>

#include <chrono>

namespace Kx {
namespace Foundation {

namespace {

int64_t SteadyNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

const int64_t TimeStd::m_baseTimeInMs = SteadyNowMs();

// Jumps when the date is set, so it's unfit for measuring waits. Microseconds are cut, not
// rounded: 1 s and 234567 µs give 1234.
int64_t TimeStd::GetCurrentTime() {
  timeval now{};
  gettimeofday(&now, nullptr);
  return static_cast<int64_t>(now.tv_sec) * 1000 + static_cast<int64_t>(now.tv_usec) / 1000;
}

uint32_t TimeStd::timeInMs() {
  // The low half: the count wraps about every 49.7 days.
  return static_cast<uint32_t>(steadyTimeInMs());
}

int64_t TimeStd::steadyTimeInMs() { return SteadyNowMs() - m_baseTimeInMs; }

clock_t TimeStd::clock() { return ::clock(); }

char* TimeStd::asctime(const tm* value) { return ::asctime(value); }

// `seconds` must not be null here, nor in gmtime and localtime; time() accepts null.
char* TimeStd::ctime(const long* seconds) {
  const time_t t = *seconds;
  return ::ctime(&t);
}

double TimeStd::difftime(long end, long start) { return ::difftime(end, start); }

tm* TimeStd::gmtime(const long* seconds) {
  const time_t t = *seconds;
  return ::gmtime(&t);
}

tm* TimeStd::localtime(const long* seconds) {
  const time_t t = *seconds;
  return ::localtime(&t);
}

long TimeStd::mktime(tm* value) { return static_cast<long>(::mktime(value)); }

long TimeStd::time(long* seconds) {
  const long now = static_cast<long>(::time(nullptr));
  if (seconds) *seconds = now;
  return now;
}

size_t TimeStd::strftime(char* buf, unsigned size, const char* format, const tm* value) {
  return ::strftime(buf, size, format, value);
}

}  // namespace Foundation
}  // namespace Kx
