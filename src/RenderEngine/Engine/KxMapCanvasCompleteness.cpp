// Whether the view's picture is final: what the canvas reports to its
// completeness at the end of each update, and the state the host reads.
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <unordered_set>

#include "RenderEngine/Builders/KxMapRenderPackage.h"
#include "RenderEngine/Camera/KxMapCamera.h"
#include "RenderEngine/Camera/KxMapCameraManager.h"
#include "RenderEngine/Camera/KxMapViewingAlgorithm.h"
#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Culling/KxMapBaseCullSystem.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "RenderEngine/Engine/KxMapTileCache.h"
#include "RenderEngine/Proxy/KxMapTextureLoader.h"
#include "RenderEngine/Gpu/KxMapTextureLoaderQueue.h"
#include "RenderEngine/Proxy/KxMapRouteAnswers.h"
#include "RenderEngine/Overlays/KxMapAnnotationScreen.h"
#include "RenderEngine/Overlays/KxMapScale.h"
#include "RenderEngine/Overlays/KxMapVehicle.h"
#include "RenderEngine/Renderers/KxMapLandmarkRenderer.h"
#include "foundation/Math/GlobalGrid.h"

namespace {

// Changes that still count as standing still: a tenth of a pixel where the
// camera looks, a hundredth of a degree, a ten-thousandth of a zoom level.
constexpr double kStillPixels = 0.1;
constexpr double kStillDegrees = 0.01;
constexpr double kStillZoom = 1e-4;
// Pixels around the vehicle's point that hold its model or icon.
constexpr double kVehicleMarginPixels = 128.0;

// Global units a pixel spans where the camera looks.
double UnitsPerPixel(const KxMapCamera& camera) {
  const double eyeDistance =
      Kx::math::zoomSpaceToReal(camera.GetBiasedZoom(), camera.GetDistance(), camera.GetBaseTileSize());
  return 2.0 * eyeDistance * camera.GetProjSize()[0] / std::max(1.0f, camera.GetScreenWidth());
}

// The tiles the frame draws, for any criterion, and those it asked for.
std::unordered_set<const KxMapTile*> GatherTilesInView(const KxMapRenderSetMap& renderSets,
                                                       const KxMapViewingAlgorithm& viewingAlgorithm,
                                                       const KxMapTileCache& cache) {
  std::unordered_set<const KxMapTile*> tiles;
  for (const auto& set : renderSets) {
    if (!set.second) continue;
    for (const auto& entry : *set.second) tiles.insert(entry.second.first.get());
  }
  for (const KxMapViewingAlgorithm::RequestedTile& requested : viewingAlgorithm.RequestedTiles()) {
    tiles.insert(cache.Get(requested.coord).get());
  }
  tiles.erase(nullptr);
  return tiles;
}

}  // namespace

std::unordered_set<const KxMapTile*> KxMapCanvas::TilesInView() const {
  return GatherTilesInView(m_renderSets, *m_viewingAlgorithm, *m_tileCache);
}

bool KxMapCanvas::IsSceneComplete() const {
  // The cull system's own test of its candidates since the tile set settled,
  // and the rest of what makes the picture final.
  return m_cullSystem->IsSceneComplete() && m_completeness.IsComplete();
}

double KxMapCanvas::StillDistance() const {
  return std::max(kStillPixels * UnitsPerPixel(m_cameraManager->GetMasterCamera()), 1e-9);
}

std::vector<double> KxMapCanvas::StillPose() const {
  const KxMapCamera& camera = m_cameraManager->GetMasterCamera();
  const double position = StillDistance();
  const Kx::math::Point3<double>& origin = camera.GetOrigin().Raw();
  const Kx::math::Point3<double>& vehicle = m_vehicle->GetPositionDM5().Raw();
  return {origin[0] / position,
          origin[1] / position,
          origin[2] / position,
          camera.GetHeading() / kStillDegrees,
          camera.GetDeclination() / kStillDegrees,
          camera.GetFov() / kStillDegrees,
          camera.GetZoom() / kStillZoom,
          camera.GetHorizontalOffset() / kStillZoom,
          camera.GetVerticalOffset() / kStillZoom,
          2.0 * camera.GetScreenWidth(),
          2.0 * camera.GetScreenHeight(),
          vehicle[0] / position,
          vehicle[1] / position,
          vehicle[2] / position,
          m_vehicle->GetHeading() / kStillDegrees};
}

namespace {

// Whether a tile is one the view draws or asks for. Most frames have no
// work of a tile waiting: the tiles in view are gathered at the first
// question about one.
class InView {
 public:
  explicit InView(const KxMapCanvas& canvas) : m_canvas(canvas) {}
  KxMapTileOwner::Needed Test() {
    return [this](const KxMapTile& tile) {
      if (!m_tiles) m_tiles = m_canvas.TilesInView();
      return m_tiles->count(&tile) != 0;
    };
  }

 private:
  const KxMapCanvas& m_canvas;
  std::optional<std::unordered_set<const KxMapTile*>> m_tiles;
};

bool PackagesWait(const KxMapCanvas::RenderPackageQueue& queue,
                  const KxMapTileOwner::Needed& needed) {
  return queue.any_of(
      [&needed](const std::shared_ptr<KxMapRenderPackage>& package) { return package->Owner().Concerns(needed); });
}

}  // namespace

bool KxMapCanvas::TilePackagesWait() const {
  InView inView(*this);
  return PackagesWait(*m_renderQueue, inView.Test());
}

bool KxMapCanvas::TilesInViewBuilt() const {
  // A tile whose data failed waits for its retry, however long that takes:
  // only data on its way counts.
  for (const KxMapViewingAlgorithm::RequestedTile& requested : m_viewingAlgorithm->RequestedTiles()) {
    if (requested.wait.awaits && !requested.wait.Failed()) return false;
  }
  return !TilePackagesWait();
}

bool KxMapCanvas::PictureWorkDone() const {
  // Data that arrives late for a tile the view has left is built all the
  // same, for when the view comes back; it changes nothing drawn now.
  // A route the host's source has still to answer changes the picture when
  // it comes, however long that takes.
  if (RouteAnswers()->Waiting()) return false;
  InView inView(*this);
  const KxMapTileOwner::Needed needed = inView.Test();
  if (PackagesWait(*m_renderQueue, needed)) return false;
  if (m_tileCache->TileFactory().HasLabelRebuilds(needed)) return false;
  if (!m_textureLoader->IsIdle(needed)) return false;
  return !(m_scale && m_scale->LabelWaiting());
}

bool KxMapCanvas::LandmarksFading() const {
  // A set delivered after the frame took its render sets fades in from its
  // first drawing, in the next frame: it counts from the frame that brings
  // it, where the view draws buildings at all.
  const std::shared_ptr<KxMapRenderSet> drawn = GetRenderSet(eKxMapLoadedCriteria_Landmarks);
  const bool drawsBuildings =
      IsEnabled() && m_showConfig.IsShown(ViewShowConfig::eFlag_Landmarks) &&
      std::find(m_renderOrder.begin(), m_renderOrder.end(), KxRenderable::eRenderable_Landmark) != m_renderOrder.end();
  return drawn && drawsBuildings ? m_landmarkRenderer->Fading(*drawn) : m_landmarkRenderer->Fading();
}

bool KxMapCanvas::HighlightFading() const {
  // The fade the frame draws: asked here first, after a highlight, it starts
  // here as it would at the drawing.
  if (!m_routeHighlighted) return false;
  return m_blendAnimator.IsFading(m_routeHighlightMethod == IKxMapEngine::eHighlightMethod_FullBackground
                                      ? KxMapBlendAnimation::kFullBackground
                                      : KxMapBlendAnimation::kRouteOnly);
}

bool KxMapCanvas::DrawsVehicle() const {
  return m_showConfig.IsShown(ViewShowConfig::eFlag_Car) &&
         std::find(m_renderOrder.begin(), m_renderOrder.end(), KxRenderable::eRenderable_Vehicle) != m_renderOrder.end();
}

bool KxMapCanvas::AccuracyRingsMoving() const {
  // The rings move as they are drawn: a view that does not draw the vehicle
  // shows none moving.
  return DrawsVehicle() && !m_vehicle->GetAccuracyRings().Settled();
}

bool KxMapCanvas::VehicleMoving(double still) const {
  if (m_vehicle->IsSettled(still)) return false;
  if (!m_vehicle->RangeRingsSettled()) return true;
  if (m_conf->GetParamNoLog<bool>("view.danger_cone.enabled").GetOr(false)) return true;
  if (!DrawsVehicle()) return false;
  // The way left between the drawn vehicle and its fix, widened by the
  // larger accuracy circle and a margin that holds the model.
  const KxMapCamera& master = m_cameraManager->GetMasterCamera();
  const double margin = std::max(m_vehicle->GetAccuracyRadius(), m_vehicle->GetFixAccuracyRadius()) +
                        kVehicleMarginPixels * UnitsPerPixel(master);
  const Kx::math::Point3d& drawn = m_vehicle->GetPositionDM5().Raw();
  const Kx::math::Point3d& fix = m_vehicle->GetFixPositionDM5().Raw();
  Kx::math::BoundingBox<double> way;
  for (int axis = 0; axis < 3; ++axis) {
    const double low = std::min(drawn[axis], fix[axis]) - margin;
    const double high = std::max(drawn[axis], fix[axis]) + margin;
    way.center[axis] = (low + high) / 2.0;
    way.size[axis] = high - low;
  }
  for (const KxMapCamera* camera : {&master, &m_cameraManager->GetSlaveCamera()}) {
    if (KxMapViewingAlgorithm::CameraView(*camera, camera->GetBaseTileSize()).frustumTest(way)) return true;
  }
  return false;
}

bool KxMapCanvas::ScreenAnnotationsBlooming() const {
  for (const auto& layer : m_annotationScreenLayers) {
    for (const auto& annotation : layer.second) {
      if (annotation.second->IsBlooming()) return true;
    }
  }
  return false;
}

void KxMapCanvas::UpdateCompleteness(bool reconfigured) {
  KxMapSceneCompleteness::Frame frame;
  // Settled as the declutter took it: names placed again for where the
  // vehicle came to rest are a change, whose tests are made at once rather
  // than at their turn.
  frame.tilesSettled = m_placementSettled && m_viewingAlgorithm->HasSettledTileData() &&
                       m_viewingAlgorithm->LabelsFollowView();
  frame.workDone = !reconfigured && PictureWorkDone();
  // The vehicle and traffic fade approach their ends a fraction a frame:
  // they count until they are as good as there. The camera's height counts
  // until it stands still, and one frame more: the frame's camera was made
  // before it moved.
  const float trafficTarget = m_showConfig.IsShown(ViewShowConfig::eFlag_TrafficHighlight) ? 1.0f : 0.0f;
  const double still = StillDistance();
  const KxMapBaseCullSystem::Placement placement = m_cullSystem->GetPlacement();
  // So do the heights of drawn labels and icons, which their matrices take
  // a frame late.
  frame.animating = m_cameraManager->IsAnimating() || m_trafficBlend != trafficTarget || HighlightFading() ||
                    ScreenAnnotationsBlooming() || m_elevationMoved || placement.heightsMoved ||
                    VehicleMoving(still) || AccuracyRingsMoving();
  frame.pose = StillPose();
  frame.placement = placement.signature;
  frame.fading = placement.fading || LandmarksFading();
  const KxMapBaseCullSystem::Progress progress = m_cullSystem->GetProgress();
  frame.declutterFrame = progress.frame;
  frame.testedIn = progress.TestedIn();
  m_completeness.Update(
      frame, [this] { return m_cullSystem->MakeOwedTests(); }, [this] { m_cullSystem->SettleNow(); });
}
