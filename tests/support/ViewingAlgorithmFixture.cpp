/*
 * Drives a viewing algorithm frame by frame without drawing anything. The constructor wires fake
 * data sources, a tile factory and a cache that outlive each view; MakeView then builds the
 * configuration, cameras and algorithm, and has to run before Step, Root or Leaves. A test steps,
 * looks at the visible leaves, makes cached tiles drawable by hand and steps again to see how the
 * selection changes.
 */
#include "support/ViewingAlgorithmFixture.h"

#include <sstream>

#include "RenderEngine/Builders/KxMapOffsetEdgeBuilder.h"
#include "RenderEngine/Builders/KxMapPolygonBuilder.h"
#include "RenderEngine/Builders/KxMapRasterTileBuilder.h"
#include "RenderEngine/Builders/KxMapRenderData.h"
#include "RenderEngine/Camera/KxMapCameraManager.h"
#include "RenderEngine/Camera/ViewBehaviorConfig.h"
#include "RenderEngine/Engine/BoundingBoxDisplayConfig.h"
#include "RenderEngine/Engine/KxMapGraveyard.h"
#include "RenderEngine/Proxy/KxMapLandmarks.h"
#include "support/CameraManagerFixture.h"

namespace Kx {
namespace Test {

namespace {

// Render data of builder kind B over a few zeroed vertices, so that the
// tile holds some bytes.
template <typename B>
std::shared_ptr<KxMapRenderData<B>> SomeData() {
  // Four value-initialised vertices and an empty segment set: the data has a size but describes
  // nothing to draw.
  return std::make_shared<KxMapRenderData<B>>(nullptr, std::make_shared<typename B::Segments>(),
                                              std::make_shared<std::vector<typename B::VertexType>>(4));
}

}  // namespace

// The factory takes the proxies and package queue, and the cache takes the factory, so these
// members must stay declared in that order.
ViewingAlgorithmFixture::ViewingAlgorithmFixture()
    : m_packages(std::make_shared<KxMapTileBuilder::RenderPackageQueue>()),
      m_factory(m_noDevice, m_proxies.factory, m_packages, nullptr, nullptr, kBase, -1.0, BoundingBoxDisplayConfig()),
      m_cache(std::make_shared<KxMapTileCache>(m_factory, std::make_shared<KxMapGraveyard>(), m_tiles.conf,
                                               m_tiles.routes)) {}

// Defined here because the header just forward-declares ViewBehaviorConfig, and unique_ptr needs
// the complete type to delete it.
ViewingAlgorithmFixture::~ViewingAlgorithmFixture() = default;

// The cache and m_frame carry over from an earlier view, so frame numbers keep rising across
// views.
void ViewingAlgorithmFixture::MakeView(float zoom, double longitude, const std::string& json, unsigned width,
                                       unsigned height, float dpi) {
  std::ostringstream doc;
  // Seventeen digits bring a double back unchanged; the stream's default of six would turn
  // 13.3777777 into 13.3778 and shift the camera.
  doc.precision(17);
  // The extra keys are spliced in after a comma, so json must be a bare list of members without
  // enclosing braces.
  doc << R"({"view": {"default_lat": 0, "default_lon": )" << longitude << R"(, "default_declination_3d": -90)"
      << (json.empty() ? "" : ", " + json) << "}}";
  m_conf = MakeViewConf(doc.str());
  m_cameras = MakeCameraManager(m_conf, zoom, width, height, dpi);
  m_behaviour = std::make_unique<ViewBehaviorConfig>(m_conf);
  m_algorithm = KxMapViewingAlgorithm::Create(m_cache, m_conf, kBase);
}

void ViewingAlgorithmFixture::Step() { StepAt(m_frame + 1); }

// Going from frame 5 to frame 35 at 60 frames a second passes 0.5 seconds. Repeating a frame or
// going back passes 0, which also keeps the unsigned difference from wrapping.
void ViewingAlgorithmFixture::StepAt(uint64_t frame) {
  // The frames between run at m_frameRate.
  const double dt = frame > m_frame ? double(frame - m_frame) / m_frameRate : 0.0;
  // Updated after the time step is computed, which needs the previous frame number; Cached also
  // uses this value for its requests.
  m_frame = frame;
  m_algorithm->InitForFrame(m_cameras, m_tiles.styles, m_loaded, m_renderCriteria, 0, *m_behaviour, frame, dt);
}

std::vector<KxMapTileQuadTree> ViewingAlgorithmFixture::Leaves() const {
  std::vector<KxMapTileQuadTree> leaves;
  KxMapMapNodes(
      [&leaves](KxMapTileQuadTree node) {
        // Both tests are needed: a node marked visible may still have children that stand in for
        // it.
        if (KxMapViewingAlgorithm::IsMarkedVisible(node) && KxMapViewingAlgorithm::IsLeaf(node)) {
          leaves.push_back(node);
        }
      },
      Root());
  return leaves;
}

std::shared_ptr<KxMapTile> ViewingAlgorithmFixture::Cached(const math::QuadCoord& q) {
  return m_cache->GetAndLoad(m_frame, q, m_tiles.styles, 0).first;
}

// The loaded state and the render data are set together. The data is default-constructed, so no
// texture or device is needed.
void ViewingAlgorithmFixture::MakeRasterLoaded(KxMapTile& tile, KxMapRasterTileData::eProviderType provider) {
  tile.SetTileDataState(KxMapRasterTileData::DataType(provider), KxMapTile::eState_Loaded);
  tile.SetRasterTileRenderData(provider, std::make_shared<KxMapRenderData<KxMapRasterTileBuilder>>());
}

// Matches whole values, not single bits. Roads together with regions has its own case; a value
// without one leaves the tile unchanged, so make a separate call for each criterion of such a
// combination.
void ViewingAlgorithmFixture::MakeDrawable(KxMapTile& tile, eKxMapLoadedCriteria criterion) {
  switch (static_cast<uint32_t>(criterion)) {
    case eKxMapLoadedCriteria_Roads:
    case eKxMapLoadedCriteria_Regions:
    case eKxMapLoadedCriteria_Roads | eKxMapLoadedCriteria_Regions:
      tile.SetTileDataState(eTileDataType_Vector, KxMapTile::eState_Loaded);
      // Edge and polygon data are both set even when just one of the two was asked for, since they
      // come under the same vector data state.
      tile.SetOffsetEdgeRenderData(SomeData<KxMapOffsetEdgeBuilder>());
      tile.SetPlainPolygonRenderData(SomeData<KxMapPlainPolygonBuilder>());
      break;
    case eKxMapLoadedCriteria_Route:
      tile.SetTileDataState(eTileDataType_Route, KxMapTile::eState_Loaded);
      break;
    case eKxMapLoadedCriteria_Landmarks:
      tile.AddLandmarks(std::make_shared<KxMapLandmarks>());
      break;
    // Imagery that arrived, of no image: drawable at once.
    case eKxMapLoadedCriteria_Aerial:
      MakeRasterLoaded(tile, KxMapRasterTileData::eProviderType_AerialPhotos);
      break;
    case eKxMapLoadedCriteria_RasterRoad:
      MakeRasterLoaded(tile, KxMapRasterTileData::eProviderType_RasterRoad);
      break;
    case eKxMapLoadedCriteria_AerialWithLabels:
      MakeRasterLoaded(tile, KxMapRasterTileData::eProviderType_AerialPhotosWithLabels);
      break;
    case eKxMapLoadedCriteria_Terrain:
      MakeRasterLoaded(tile, KxMapRasterTileData::eProviderType_Heightmap);
      break;
    case eKxMapLoadedCriteria_TrafficFlow:
      // Traffic is marked by its content value alone; no data state or flow map is set.
      tile.m_trafficFlowContent = 2;
      break;
    case eKxMapLoadedCriteria_TrafficIncidents:
      tile.m_trafficIncidentContent = 2;
      break;
    default:
      break;
  }
}

}  // namespace Test
}  // namespace Kx
