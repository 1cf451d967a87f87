#include "HostLifeShrink.h"

#include <algorithm>

#include "HostLifeRunner.h"

namespace Kx {
namespace Test {

HostLifeSequence HostLifeShrink::Shrink(const HostLifeSequence& failing, const std::string& rule, unsigned runs) {
  HostLifeSequence shortest = failing;
  for (size_t chunk = std::max<size_t>(1, shortest.actions.size() / 2); chunk >= 1 && runs > 0; chunk /= 2) {
    for (size_t start = 0; start < shortest.actions.size() && runs > 0;) {
      HostLifeSequence tried = shortest;
      const size_t end = std::min(tried.actions.size(), start + chunk);
      tried.actions.erase(tried.actions.begin() + long(start), tried.actions.begin() + long(end));
      --runs;
      if (HostLifeRunner::Run(tried, rule).Failed(rule)) {
        shortest = tried;  // the same start now holds the next run of actions
      } else {
        start = end;
      }
    }
    if (chunk == 1) break;
  }
  return shortest;
}

}  // namespace Test
}  // namespace Kx
