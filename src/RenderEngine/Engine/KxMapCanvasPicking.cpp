// The canvas's picking: what lies under a screen pixel (the host's 2D and
// screen annotations, the culled objects, the ground point, the routes and
// the tile), the ground point under it and the tile drawn there. Host threads call these while the
// rendering thread runs the frame, so the reads of the scene hold the scene
// mutex.
#include <algorithm>
#include <cfloat>

#include "RenderEngine/Camera/KxMapCameraManager.h"
#include "RenderEngine/Camera/KxMapPickableLatLon.h"
#include "RenderEngine/Camera/KxMapPickableTile.h"
#include "RenderEngine/Camera/KxMapViewingAlgorithm.h"
#include "RenderEngine/Overlays/KxMapAnnotation2D.h"
#include "RenderEngine/Overlays/KxMapAnnotationScreen.h"
#include "RenderEngine/Overlays/KxMapAnnotationUtils.h"
#include "RenderEngine/Culling/KxMapBaseCullSystem.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "RenderEngine/Proxy/KxMapTileRouteProxy.h"
#include "foundation/Math/GlobalGrid.h"

namespace {

// A result of the ground under the pixel: at distance 0, not measured from
// the eye, on no layer.
IKxMapEngine::AnnotationSearchResult GroundResult(std::shared_ptr<const IKxMapEngine::Pickable> pickable) {
  IKxMapEngine::AnnotationSearchResult result;
  result.m_distance = 0;
  result.m_eyeDistance = FLT_MAX;
  result.m_texelX = 0;
  result.m_texelY = 0;
  result.m_layer = -1;
  result.m_pickable = std::move(pickable);
  return result;
}

const IKxMapEngine::Annotation* HandleOf(const KxMapAnnotationUtils& registry,
                                        const std::shared_ptr<KxMapAnnotation2D>& annotation) {
  return registry.Annotation2DToId(annotation);
}

const IKxMapEngine::Annotation* HandleOf(const KxMapAnnotationUtils& registry,
                                        const std::shared_ptr<KxMapAnnotationScreen>& annotation) {
  return registry.AnnotationScreenToId(annotation);
}

}  // namespace

KxMapCanvas::SearchResults KxMapCanvas::GetNearest(uint32_t x, uint32_t y, float radius) const {
  std::lock_guard<std::mutex> scene(m_sceneMutex);
  const KxMapCamera& camera = m_cameraManager->GetMasterCamera();
  SearchResults results;
  // A host annotation within the radius, named by its handle. Only hits
  // ask the registry: a pick among thousands of icons tests each once.
  const auto addHit = [&results, radius, this](IKxMapEngine::AnnotationSearchResult hit, eKxMapLayer layer,
                                               const auto& annotation) {
    if (!(hit.m_distance <= radius)) return;
    hit.m_layer = layer;
    hit.m_annotation = HandleOf(*m_annotationUtils, annotation);
    hit.m_pickable = annotation->GetPickable();
    results.push_back(std::move(hit));
  };
  // Only what their renderers draw: their kind shown, switched on, not
  // hidden, and a 2-D icon with its icon loaded.
  if (m_showConfig.IsShown(ViewShowConfig::eFlag_Annotations2D)) {
    for (const auto& layer : m_annotation2DLayers) {
      for (const auto& annotation : layer.second) {
        if (annotation->Drawn()) addHit(annotation->Hit(x, y, camera), layer.first, annotation);
      }
    }
  }
  if (m_showConfig.IsShown(ViewShowConfig::eFlag_ScreenAnnotations)) {
    for (const auto& layer : m_annotationScreenLayers) {
      for (const auto& entry : layer.second) {
        const auto& annotation = entry.second;
        if (annotation->IsEnabled() && annotation->GetDrawMe())
          addHit(annotation->Hit(x, y, camera), layer.first, annotation);
      }
    }
  }
  for (const auto& hit : m_cullSystem->GetNearest(camera, x, y, radius)) results.push_back(hit);

  const Kx::math::Point2<float> pixel(static_cast<float>(x), static_cast<float>(y));
  auto status = KxMapPickableTile::eTileStatus_Missed;
  if (const std::optional<Kx::math::LatLonHeight> ground = m_cameraManager->GetTouchLatLon(pixel)) {
    status = KxMapPickableTile::eTileStatus_Ground;
    results.push_back(
        GroundResult(std::make_shared<KxMapPickableLatLon>(ground->Latitude(), ground->Longitude(), 0)));
    const Kx::math::Point3<double> touch(ground->Latitude(), ground->Longitude(), ground->HeightMeters());
    for (const auto& hit : m_tileRouteProxy->Hit(touch, camera)) results.push_back(hit);
  }
  results.push_back(GroundResult(std::make_shared<KxMapPickableTile>(status)));

  // Nearest first; equal distances keep the order of the sources above.
  std::stable_sort(results.begin(), results.end());
  return results;
}

std::optional<Kx::math::LatLonHeight> KxMapCanvas::GetLatLon(uint32_t x, uint32_t y) const {
  std::optional<Kx::math::LatLonHeight> ground =
      m_cameraManager->GetTouchLatLon(Kx::math::Point2<float>(static_cast<float>(x), static_cast<float>(y)));
  if (ground) ground->SetHeightMeters(0);
  return ground;
}

std::shared_ptr<KxMapTile> KxMapCanvas::RenderableTileAtPoint(const Kx::math::Point2<float>& pixel) const {
  std::lock_guard<std::mutex> scene(m_sceneMutex);
  const std::optional<Kx::math::DM5Position> ground = m_cameraManager->GetTouchGlobal(pixel);
  if (!ground) return nullptr;
  // Across the 180th meridian the ray meets the ground beside the grid,
  // where the tiles of the other side are drawn.
  return m_viewingAlgorithm->RenderableTileAtPoint(
      eKxMapLoadedCriteria(eKxMapLoadedCriteria_Roads | eKxMapLoadedCriteria_Regions),
      Kx::math::globalWrapPoint(ground->Raw()));
}
