#pragma once
// Every rule the driver checks, by the name its failures give: the one list
// of them. `hostlife --rules` prints it, `hostlife --shrink RULE` takes a
// name from it, docs/testing.md names each (the docs label checks) and the
// soak (scripts/hostlife.sh) reads failures by any name.
#include <string>
#include <vector>

namespace Kx {
namespace Test {

class HostLifeRuleList {
 public:
  enum class When {
    kEveryFrame,  // after every host frame (HostLifeRules)
    kAtTheEnd,    // once the actions are played (HostLifeRunner)
    kRun,         // of the run itself: the scene opened, each action played
  };
  struct Rule {
    const char* name;
    When when;
    const char* holds;  // what it holds, briefly
  };

  static const std::vector<Rule>& All();
  // The rule of that name; null for none.
  static const Rule* Find(const std::string& name);
  // One rule a line: its name, when it is checked and what it holds.
  static std::string Text();
};

}  // namespace Test
}  // namespace Kx
