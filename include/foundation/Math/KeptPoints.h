#pragma once
// Lines from outside data (tiles, the host) may hold points the geometry
// cannot use: not finite, or off the globe. They are dropped, not passed on;
// each caller says so in its own log line.
#include <algorithm>
#include <cstddef>
#include <iterator>

namespace Kx {
namespace math {

// `points` itself when `keep` holds for all of them, else a copy of those it
// holds for, in order, in `kept` (which must start empty); `dropped`
// receives how many went.
template <typename Points, typename Keep>
const Points& KeptPoints(const Points& points, Points& kept, Keep keep, std::size_t& dropped) {
  dropped = 0;
  if (std::all_of(points.begin(), points.end(), keep)) return points;
  std::copy_if(points.begin(), points.end(), std::back_inserter(kept), keep);
  dropped = points.size() - kept.size();
  return kept;
}

}  // namespace math
}  // namespace Kx
