#pragma once
// What this process uses, as the benchmarks count it: the calling thread's
// CPU time and the resident size.

namespace Kx {
namespace Test {

// CPU time of the calling thread, in milliseconds.
double ThreadCpuMs();
// The resident size of the process (/proc/self/statm), in megabytes.
double ResidentMegabytes();

}  // namespace Test
}  // namespace Kx
