#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "RenderEngine/Camera/KxMapViewingAlgorithm.h"
#include "RenderEngine/Engine/KxMapTileBuilder.h"
#include "RenderEngine/Engine/KxMapTileCache.h"
#include "RenderEngine/Engine/KxMapTileFactory.h"
#include "RenderEngine/Proxy/KxMapRasterTileData.h"
#include "support/FakeTileProxies.h"
#include "support/TestTiles.h"

class KxMapCameraManager;
class KxMapConf;
class ViewBehaviorConfig;

namespace Kx {
namespace Test {

// A view's viewing algorithm as its canvas drives it: a real camera manager
// over the built-in view document, and a real tile cache and tile builder
// whose data sources are fakes that keep every request. There is no GL
// device; tiles become drawable by having their states and render data set
// directly (MakeDrawable).
class ViewingAlgorithmFixture {
 public:
  static constexpr uint32_t kBase = 256;

  ViewingAlgorithmFixture();
  ~ViewingAlgorithmFixture();

  // A new view straight down and north up at latitude 0 and `longitude`,
  // with `json` (keys of "view") merged into the built-in view document, and
  // a new viewing algorithm over the same tile cache.
  void MakeView(float zoom, double longitude = 0.0, const std::string& json = "", unsigned width = 512,
                unsigned height = 512, float dpi = 160.0f);
  // One frame step, with the next frame number or the one given, the loaded
  // criteria and render criteria below, and no show flags; the frames from
  // the last step's run at m_frameRate a second.
  void Step();
  void StepAt(uint64_t frame);

  KxMapTileQuadTree Root() const { return m_algorithm->FindNode(math::QuadCoord()); }
  // The visible leaves of the tree, parents first.
  std::vector<KxMapTileQuadTree> Leaves() const;
  // The cached tile of q, made (and requested) now when missing.
  std::shared_ptr<KxMapTile> Cached(const math::QuadCoord& q);
  // Gives the tile what the criterion needs to be drawn: loaded vector data
  // with road and area geometry for 1, 2 and 3; loaded route data for 4; a
  // landmark set for 8; imagery that arrived, of no image, for the raster
  // kinds (MakeRasterLoaded); an answer with traffic for 0x100 and 0x200.
  static void MakeDrawable(KxMapTile& tile, eKxMapLoadedCriteria criterion);
  static void MakeRasterLoaded(KxMapTile& tile, KxMapRasterTileData::eProviderType provider);

  TestTiles m_tiles;
  FakeTileProxies m_proxies;
  std::shared_ptr<KxMapTileBuilder::RenderPackageQueue> m_packages;
  std::shared_ptr<Graphics::RenderInterface> m_noDevice;
  KxMapTileFactory m_factory;
  std::shared_ptr<KxMapTileCache> m_cache;

  std::shared_ptr<KxMapConf> m_conf;
  std::shared_ptr<KxMapCameraManager> m_cameras;
  std::unique_ptr<ViewBehaviorConfig> m_behaviour;
  std::shared_ptr<KxMapViewingAlgorithm> m_algorithm;
  uint64_t m_frame = 0;
  double m_frameRate = 60.0;
  eKxMapLoadedCriteria m_loaded = eKxMapLoadedCriteria(0x403);
  std::vector<eKxMapLoadedCriteria> m_renderCriteria = {eKxMapLoadedCriteria(3)};
};

}  // namespace Test
}  // namespace Kx
