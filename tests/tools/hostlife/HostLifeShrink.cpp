/*
 * Shortens a failing sequence by leaving out runs of actions and playing what remains. A cut stays
 * when the rule still fails without those actions. The runs start at half the actions and halve
 * down to single ones, unless the budget of plays is spent first.
 */
#include "HostLifeShrink.h"

#include <algorithm>
#include <chrono>

namespace Kx {
namespace Test {

HostLifeSequence HostLifeShrink::Shrink(const HostLifeSequence& failing, const std::string& rule,
                                        const HostLifeRunner::Settings& settings,
                                        const std::function<void(const Try&)>& tried, unsigned runs) {
  HostLifeRunner::Settings each = settings;
  // Each play can end at this rule's first failure, which is all that Failed asks about.
  each.stopAt = rule;
  HostLifeSequence shortest = failing;
  Try done;
  done.most = runs;
  // Ten actions give chunks of 5, 2 and 1; the max keeps a single action from starting at a chunk
  // of 0.
  for (size_t chunk = std::max<size_t>(1, shortest.actions.size() / 2); chunk >= 1 && done.number < runs;
       chunk /= 2) {
    for (size_t start = 0; start < shortest.actions.size() && done.number < runs;) {
      HostLifeSequence candidate = shortest;
      const size_t end = std::min(candidate.actions.size(), start + chunk);
      candidate.actions.erase(candidate.actions.begin() + long(start), candidate.actions.begin() + long(end));
      const auto began = std::chrono::steady_clock::now();
      ++done.number;
      done.kept = HostLifeRunner::Run(candidate, each).Failed(rule);
      if (done.kept) {
        shortest = candidate;  // the same start now holds the next run of actions
      } else {
        start = end;
      }
      done.actions = shortest.actions.size();
      done.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
      if (tried) tried(done);
    }
    if (chunk == 1) break;
  }
  return shortest;
}

}  // namespace Test
}  // namespace Kx
