#pragma once
// What a tap finds of a host's icons, as the scene tests of group icons read
// it.
#include <set>
#include <vector>

namespace Kx {
namespace Tools {
class SceneHost;
}

namespace Test {

// The host's icons (on layer 3) a tap at the pixel (x, row from the top)
// finds within the radius: those picked alone, by their pickable ids, and
// the members of each group icon picked.
struct TappedIcons {
  using Ids = std::set<unsigned long long>;
  Ids alone;
  std::vector<Ids> groups;
  // Found alone or in a group.
  bool Finds(unsigned long long id) const;
};
TappedIcons TapIcons(Tools::SceneHost& host, int x, int row, float radius = 2.0f);

}  // namespace Test
}  // namespace Kx
