/*
 * Reads the thread's CPU clock and the second field of statm, which counts pages: 2560 pages of
 * 4096 bytes come out as 10 megabytes.
 */
#include "ProcessUsage.h"

#include <time.h>
#include <unistd.h>

#include <fstream>

namespace Kx {
namespace Test {

double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double ResidentMegabytes() {
  long pages = 0, resident = 0;
  std::ifstream statm("/proc/self/statm");
  statm >> pages >> resident;
  return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

}  // namespace Test
}  // namespace Kx
