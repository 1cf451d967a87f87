/*
 * Tests a counted start-up guard: the first live Init for a function calls it with true, and the
 * end of the last one calls it with false. The module functions log each call in a shared list,
 * which the fixture clears before every test.
 */
#include <gtest/gtest.h>

#include <vector>

#include "foundation/Init.h"

using Kx::Foundation::Init;

namespace {

std::vector<std::pair<char, bool>> g_calls;
void moduleA(bool up) { g_calls.emplace_back('A', up); }
void moduleB(bool up) { g_calls.emplace_back('B', up); }

Init* g_nested = nullptr;
// Logs before touching the nested guard, so O precedes B both going up and going down.
void moduleOuter(bool up) {
  g_calls.emplace_back('O', up);
  if (up) g_nested = new Init(moduleB);
  else { delete g_nested; g_nested = nullptr; }
}

class InitTest : public ::testing::Test {
 protected:
  void SetUp() override { g_calls.clear(); }
};

TEST_F(InitTest, FunctionRunsUpOnFirstAndDownOnLast) {
  {
    Init a1(moduleA);
    Init a2(moduleA);
    {
      Init a3(moduleA);
    }
    EXPECT_EQ(g_calls.size(), 1u);
    // Three guards made the count 3, and the end of the inner scope lowered it to 2 without a
    // call.
    EXPECT_EQ(Init::count_map->at(moduleA), 2);
  }
  EXPECT_EQ(g_calls, (std::vector<std::pair<char, bool>>{{'A', true}, {'A', false}}));
  EXPECT_EQ(Init::count_map->count(moduleA), 0u);
}

TEST_F(InitTest, IndependentFunctionsAndRestart) {
  {
    Init a(moduleA);
    Init b(moduleB);
  }
  { Init again(moduleA); }
  // Locals are destroyed in reverse order, so B goes down before A; the later guard then starts A
  // afresh.
  EXPECT_EQ(g_calls, (std::vector<std::pair<char, bool>>{
                         {'A', true}, {'B', true}, {'B', false}, {'A', false}, {'A', true}, {'A', false}}));
}

TEST_F(InitTest, ModuleMayInitialiseAnotherDuringStartUp) {
  {
    Init outer(moduleOuter);
    EXPECT_EQ(Init::count_map->at(moduleOuter), 1);
    EXPECT_EQ(Init::count_map->at(moduleB), 1);
  }
  EXPECT_EQ(g_calls, (std::vector<std::pair<char, bool>>{{'O', true}, {'B', true}, {'O', false}, {'B', false}}));
}

}  // namespace
