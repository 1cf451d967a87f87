#pragma once
// A host's route through the route store, committed as a host does: one
// segment and edge up to the manoeuvre point `turn`, another from it on,
// each point (latitude, longitude) in degrees, with the built-in arrow
// style.
#include <array>
#include <cstddef>
#include <string>
#include <vector>

class KxGenericRouteProxy;

namespace Kx {
namespace Test {

void CommitRoute(KxGenericRouteProxy& store, const std::string& name,
                 const std::vector<std::array<double, 2>>& points, size_t turn);
// The same with a manoeuvre at each of `turns`, in the order of the points:
// a segment and edge up to the first, one from each to the next, and one
// from the last on. A manoeuvre's point ends one edge and starts the next.
void CommitRoute(KxGenericRouteProxy& store, const std::string& name,
                 const std::vector<std::array<double, 2>>& points, const std::vector<size_t>& turns);

}  // namespace Test
}  // namespace Kx
