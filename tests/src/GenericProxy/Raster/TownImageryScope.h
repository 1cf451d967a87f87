#pragma once
// Points the raster services at a loopback server that serves the town's
// imagery, heightmaps and metadata while it lives; then back to the defaults.
#include <cmath>
#include <string>

#include "GenericProxy/Raster/KxRasterServiceSettings.h"
#include "foundation/Math/GlobalGrid.h"
#include "foundation/Math/QuadCoord.h"
#include "support/TownFolder.h"
#include "support/TownImagery.h"
#include "support/TownManifest.h"
#include "tileserver/TileServer.h"

namespace Kx {
namespace Test {

class TownImageryScope {
 public:
  explicit TownImageryScope(Tools::TileServer& server) {
    Tools::ServeTownImagery(server, Tools::TownFolder());
    KxRasterServiceSettings::Set(Tools::TownImageryServices(server));
  }
  ~TownImageryScope() { KxRasterServiceSettings::Reset(); }
  TownImageryScope(const TownImageryScope&) = delete;
  TownImageryScope& operator=(const TownImageryScope&) = delete;

  // The tile of `level` under the town's centre.
  static math::QuadCoord CentreTile(uint32_t level) {
    Tools::TownManifest town;
    std::string error;
    Tools::LoadTownManifest(Tools::TownFolder(), &town, &error);
    const math::Point3<double> centre = math::latLonToGlobal(town.centre.lat, town.centre.lon, 0.0);
    const double size = math::grid::Size / double(1u << level);
    return math::QuadCoord(uint32_t(std::floor(centre[0] / size)), uint32_t(std::floor(centre[1] / size)), level);
  }
};

}  // namespace Test
}  // namespace Kx
