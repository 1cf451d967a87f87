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

// The icons with the ids 1 to 3 a tap at the pixel (x, row from the top)
// finds within 2 px: those picked alone, and the members of each group icon
// picked.
struct TappedIcons {
  using Ids = std::set<unsigned long long>;
  Ids alone;
  std::vector<Ids> groups;
  // Found alone or in a group.
  bool Finds(unsigned long long id) const;
};
TappedIcons TapIcons(Tools::SceneHost& host, int x, int row);

}  // namespace Test
}  // namespace Kx
