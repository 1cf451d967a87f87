// The canvas's route operations: they forward to the tile route proxy and
// the viewing algorithm.
#include "RenderEngine/Camera/KxMapViewingAlgorithm.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "RenderEngine/Proxy/IKxMapRouteProxy.h"
#include "RenderEngine/Proxy/KxMapRouteData.h"
#include "RenderEngine/Proxy/KxMapTileRouteProxy.h"

void KxMapCanvas::AddRoute(const std::string& name, const KxMapArrowParams& arrowParams,
                           const KxMapRouteEdgesPtr& edges,
                           const std::shared_ptr<std::vector<KxMapRoute::Segment>>& segments,
                           const std::shared_ptr<std::vector<uint32_t>>& edgeStartIndices,
                           const Kx::math::Point3<double>& start, const Kx::math::Point3<double>& finish) {
  m_tileRouteProxy->AddRoute(std::make_shared<KxMapRoute>(m_renderInterface, m_styleFactory, name, arrowParams, edges,
                                                          segments, edgeStartIndices, start, finish));
}

void KxMapCanvas::ClearRoutes() { m_tileRouteProxy->ClearRoutes(); }

void KxMapCanvas::ClearRoutes(const std::string& name) { m_tileRouteProxy->ClearRoutes(name); }

void KxMapCanvas::CompleteRoute() { m_tileRouteProxy->CompleteRoute(); }

void KxMapCanvas::HighlightRoute(const std::string& name, IKxMapEngine::eHighlightMethod method) {
  m_routeHighlightMethod = method;
  m_routeHighlighted = false;
  m_blendAnimator.Clear();
  for (const std::shared_ptr<KxMapRoute>& route : m_tileRouteProxy->GetRoutes()) {
    const bool named = route->GetName() == name;
    route->SetHighlighted(named);
    m_routeHighlighted = m_routeHighlighted || named;
  }
}

void KxMapCanvas::UnhighlightRoute() {
  m_routeHighlighted = false;
  m_blendAnimator.Clear();
  for (const std::shared_ptr<KxMapRoute>& route : m_tileRouteProxy->GetRoutes()) route->SetHighlighted(false);
}

void KxMapCanvas::ReloadRoutes() {
  if (!m_routeProxy) return;
  // The receiver hands the replayed routes to this canvas as it completes.
  m_routeProxy->RequestRoute(std::make_shared<KxMapRouteData>(shared_from_this(), m_styleFactory));
}

void KxMapCanvas::ReloadTileRoute() { m_viewingAlgorithm->ReloadTileData(eTileDataType_Route); }
