/*
 * Holds the table of rules and gives it out whole, by name or as text to print. All three ways
 * read the one static table, so a row added there can be found and printed with no other change
 * here.
 */
#include "HostLifeRuleList.h"

#include <iomanip>
#include <sstream>

namespace Kx {
namespace Test {

// The table is built in the first call and lasts for the rest of the run, so the reference, and
// the pointers Find takes from it, stay valid. A check gives its rule's name as a string of its
// own, as HostLifeRules does with "one-copy", and nothing here ties the two together: a name
// changed in a row must be changed where the rule fails too.
const std::vector<HostLifeRuleList::Rule>& HostLifeRuleList::All() {
  using W = When;
  // One rule a line.
  static const std::vector<Rule> rules = {
      {"view-state", W::kEveryFrame, "each view's state finite and within its bounds"},
      {"ground", W::kEveryFrame, "the eye above the ground under it"},
      {"tilt-bounds", W::kEveryFrame, "the tilt drawn within the view's bounds"},
      {"gesture-tilt", W::kEveryFrame, "fingers that tilt move the drawn tilt, less the speed's part, as they asked"},
      {"vehicle", W::kEveryFrame, "the vehicle where, and headed as, the host's last fix put it"},
      {"one-copy", W::kEveryFrame, "no name placed twice for more than 0.1 s"},
      {"taps", W::kEveryFrame, "a tap at each drawn pin finds it, and none a pin not drawn or gone"},
      {"group-overlaps", W::kEveryFrame, "a group icon holds only members that overlap"},
      {"drawn", W::kEveryFrame, "every pin on screen drawn once the view has rested"},
      {"follow-lift", W::kEveryFrame, "after a lift while following, the camera back on the vehicle"},
      {"last-call", W::kEveryFrame, "the camera where the host's last look or zoom asked"},
      {"taken-back", W::kEveryFrame, "no glide after a gesture the system took back"},
      {"log-lines", W::kEveryFrame, "every line the engine logs one line, and no GL call failed"},
      {"frame-cpu", W::kEveryFrame, "no host frame over 1 s of the host thread's CPU"},
      {"frame-wall", W::kEveryFrame, "no host frame over 1 s of wall time, less waiting for a core (--frame-wall)"},
      {"objects-bounded", W::kEveryFrame, "the host's pins the placement lists bounded by those alive"},
      {"gl-bounded", W::kEveryFrame, "GL objects bounded by those of the first complete picture"},
      {"memory-bounded", W::kEveryFrame, "heap and resident set bounded by those of the first complete picture"},
      {"complete", W::kAtTheEnd, "every view complete within 900 frames"},
      {"complete-soon", W::kAtTheEnd, "complete within a second of the last change or wait for data or its building"},
      {"complete-final", W::kAtTheEnd, "the picture at complete that of 200 frames later"},
      {"complete-requests", W::kAtTheEnd, "no request in those frames unless the picture stays as it was"},
      {"merge-twice-keeps", W::kAtTheEnd, "a view document merged again leaves the picture as it was"},
      {"reload-keeps", W::kAtTheEnd, "a reload of the unchanged routes leaves the picture as it was"},
      {"pause-keeps", W::kAtTheEnd, "a pause of 5 s leaves the picture as it was"},
      {"context-keeps", W::kAtTheEnd, "a GL context lost and replaced leaves the picture as it was"},
      {"fling-agrees", W::kAtTheEnd, "one drag delivered at every rate glides as far"},
      {"fresh", W::kAtTheEnd, "a fresh engine given the final state draws the same picture"},
      {"open", W::kRun, "the town's scene opens on the sequence's world"},
      {"sequence", W::kRun, "every action of the sequence plays"},
  };
  return rules;
}

// Goes through the rows in order and compares the text of the names, not their pointers. The first
// match wins, so a second row of the same name would never be found.
const HostLifeRuleList::Rule* HostLifeRuleList::Find(const std::string& name) {
  for (const Rule& rule : All())
    if (name == rule.name) return &rule;
  return nullptr;
}

std::string HostLifeRuleList::Text() {
  std::ostringstream text;
  for (const Rule& rule : All()) {
    // The last branch takes whatever is not one of the first two, so a new value of When needs a
    // branch here or it prints as "the run".
    const char* when = rule.when == When::kEveryFrame ? "every frame"
                       : rule.when == When::kAtTheEnd ? "the end"
                                                      : "the run";
    // setw pads but does not cut, and holds for the next item only. The longest names, such as
    // "complete-requests", have 17 letters and leave one space of the 18; a longer one needs a
    // wider column.
    text << std::left << std::setw(18) << rule.name << std::setw(12) << when << rule.holds << "\n";
  }
  return text.str();
}

}  // namespace Test
}  // namespace Kx
