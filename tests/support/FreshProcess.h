#pragma once
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

namespace Kx {
namespace Test {

// Runs `body` and ends the process: exit code 0 when no expectation failed,
// else 1 after printing the failures to stderr. Used as the statement of a
// death test, so `body` runs in a freshly started copy of the test program.
[[noreturn]] void RunAndExit(const std::function<void()>& body);

}  // namespace Test
}  // namespace Kx

// Runs the statement in a new process of its own: for process-wide state
// (the foundation factory's delegate, frozen paths, singletons) that must be
// fresh. Put it first in a test: the child re-runs the test up to here. A
// sanitizer report in the child fails the test too.
#define EXPECT_IN_FRESH_PROCESS(...)                                             \
  do {                                                                          \
    GTEST_FLAG_SET(death_test_style, "threadsafe");                             \
    const std::function<void()> freshProcessBody = [&] { __VA_ARGS__; };        \
    EXPECT_EXIT(::Kx::Test::RunAndExit(freshProcessBody),                       \
                ::testing::ExitedWithCode(0),                                   \
                ::testing::Not(::testing::ContainsRegex("Sanitizer|runtime error:"))); \
  } while (0)
