#include "support/FreshProcess.h"

#include <gtest/gtest-spi.h>
#include <unistd.h>

#include <cstdio>

namespace Kx {
namespace Test {

void RunAndExit(const std::function<void()>& body) {
  ::testing::TestPartResultArray failures;
  {
    ::testing::ScopedFakeTestPartResultReporter reporter(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &failures);
    body();
  }
  for (int i = 0; i < failures.size(); ++i) {
    const auto& failure = failures.GetTestPartResult(i);
    std::fprintf(stderr, "%s:%d: %s\n", failure.file_name() ? failure.file_name() : "?",
                 failure.line_number(), failure.message());
  }
  std::fflush(stdout);
  std::fflush(stderr);
  // Without exit handlers: what the body left running is not waited for.
  ::_exit(failures.size() == 0 ? 0 : 1);
}

}  // namespace Test
}  // namespace Kx
