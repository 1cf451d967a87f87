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

}  // namespace Test
}  // namespace Kx
