#pragma once
// What the town's picture must show, found where the view's camera puts
// known places of the town (metres east and north of its centre).
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "render/RenderScene.h"
#include "support/TempDir.h"
#include "support/TownManifest.h"

namespace Kx {
namespace Test {

class TownPicture {
 public:
  explicit TownPicture(Tools::SceneHost& host);
  // The picture's colour where the point shows; empty when it does not.
  std::optional<std::array<uint8_t, 3>> At(double east, double north) const;
  const Tools::RgbaImage& Image() const { return m_image; }

 private:
  Tools::SceneHost& m_host;
  Tools::TownManifest m_town;
  Tools::RgbaImage m_image;
};

// The town's view with the traffic incident icons hidden, for tests that
// look at the roads under them.
std::string TownViewWithoutIncidents(const TempDir& dir);

}  // namespace Test
}  // namespace Kx
