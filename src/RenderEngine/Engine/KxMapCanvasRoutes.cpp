// The canvas's route operations: the routes live in the tile route proxy,
// which the view's tiles cut them from; the canvas adds and clears them,
// switches their visibility, highlight and turn arrows, replays them from
// the host's route source and moves the camera to them. Each walk works on
// a copy of the route list, so tile loading threads reading the routes are
// not held up. The source's answers, and the host's route calls made after
// a request, are taken in by Update in the order the host made them.
#include <algorithm>

#include "RenderEngine/Camera/KxMapCameraManager.h"
#include "RenderEngine/Camera/KxMapViewingAlgorithm.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "RenderEngine/Proxy/IKxMapRouteProxy.h"
#include "RenderEngine/Proxy/KxMapRouteAnswers.h"
#include "RenderEngine/Proxy/KxMapRouteByNameDataImpl.h"
#include "RenderEngine/Proxy/KxMapRouteData.h"
#include "RenderEngine/Proxy/KxMapRouteMarks.h"
#include "RenderEngine/Proxy/KxMapTileRouteProxy.h"
#include "foundation/Log.h"
#include "foundation/Math/GlobalGrid.h"

using Kx::Foundation::LogLevel_Warning;

KX_LOG_INIT();
static Kx::Foundation::Topic s_canvasTopic("KxMapCanvas");

void KxMapCanvas::AddRoute(const std::string& name, const KxMapArrowParams& arrowParams,
                           const KxMapRouteEdgesPtr& edges,
                           const std::shared_ptr<std::vector<KxMapRoute::Segment>>& segments,
                           const std::shared_ptr<std::vector<uint32_t>>& edgeStartIndices,
                           const Kx::math::Point3<double>& start, const Kx::math::Point3<double>& finish) {
  m_tileRouteProxy->AddRoute(std::make_shared<KxMapRoute>(m_renderInterface, m_styleFactory, name, arrowParams, edges,
                                                          segments, edgeStartIndices, start, finish));
}

void KxMapCanvas::AddRoute(const std::shared_ptr<KxMapRoute>& route, const std::shared_ptr<KxMapRouteQuadNode>& tree) {
  m_tileRouteProxy->AddRoute(route, tree);
}

void KxMapCanvas::ClearRoutes() { m_tileRouteProxy->ClearRoutes(); }

void KxMapCanvas::ClearRoutes(const std::string& name) { m_tileRouteProxy->ClearRoutes(name); }

void KxMapCanvas::CompleteRoute() { m_tileRouteProxy->CompleteRoute(); }

void KxMapCanvas::ReloadTileRoute() { m_viewingAlgorithm->ReloadTileData(eTileDataType_Route); }

std::deque<std::shared_ptr<KxMapRoute>> KxMapCanvas::GetRoutes() const { return m_tileRouteProxy->GetRoutes(); }

std::shared_ptr<KxMapRoute> KxMapCanvas::FirstRoute(const std::string& name) const {
  for (const auto& route : GetRoutes()) {
    if (route->GetName() == name) return route;
  }
  return nullptr;
}

void KxMapCanvas::ReorderRoutes(const std::list<std::string>& names) { m_tileRouteProxy->ReorderRoutes(names); }

void KxMapCanvas::EnableAllRoutes() {
  for (const auto& route : GetRoutes()) route->SetVisibility(true);
}

void KxMapCanvas::DisableAllRoutes() {
  for (const auto& route : GetRoutes()) route->SetVisibility(false);
}

void KxMapCanvas::EnableRoute(const std::string& name) {
  for (const auto& route : GetRoutes()) {
    if (route->GetName() == name) route->SetVisibility(true);
  }
}

void KxMapCanvas::DisableRoute(const std::string& name) {
  for (const auto& route : GetRoutes()) {
    if (route->GetName() == name) route->SetVisibility(false);
  }
}

void KxMapCanvas::EnableTurnArrow(const uint32_t& index) {
  for (const auto& route : GetRoutes()) route->EnableArrow(index);
}

void KxMapCanvas::DisableTurnArrow(const uint32_t& index) {
  for (const auto& route : GetRoutes()) route->DisableArrow(index);
}

void KxMapCanvas::EnableTurnArrow(const std::string& name, const uint32_t& index) {
  if (const auto route = FirstRoute(name)) route->EnableArrow(index);
}

void KxMapCanvas::DisableTurnArrow(const std::string& name, const uint32_t& index) {
  if (const auto route = FirstRoute(name)) route->DisableArrow(index);
}

void KxMapCanvas::DisableAllTurnArrows() {
  for (const auto& route : GetRoutes()) route->DisableAllArrows();
}

void KxMapCanvas::HighlightRoute(const std::string& name, IKxMapEngine::eHighlightMethod method) {
  m_routeHighlightMethod = method;
  m_routeHighlightName = name;
  m_routeHighlighted = false;
  m_blendAnimator.Clear();
  for (const auto& route : GetRoutes()) {
    const bool match = route->GetName() == name;
    route->SetHighlighted(match);
    m_routeHighlighted = m_routeHighlighted || match;
  }
}

void KxMapCanvas::UnhighlightRoute() {
  m_routeHighlightName.reset();
  m_routeHighlighted = false;
  m_blendAnimator.Clear();
  for (const auto& route : GetRoutes()) route->SetHighlighted(false);
}

void KxMapCanvas::HoldRouteHighlight() {
  if (!m_routeHighlightName) return;
  // Routes come and go with the answers any view of the configuration
  // takes in: the highlight is drawn while a route of its name is there,
  // and one that comes back fades in as after the host's call.
  bool present = false;
  for (const auto& route : GetRoutes()) {
    if (route->GetName() != *m_routeHighlightName) continue;
    route->SetHighlighted(true);
    present = true;
  }
  if (present && !m_routeHighlighted) m_blendAnimator.Clear();
  m_routeHighlighted = present;
}

void KxMapCanvas::ReloadRoutes() {
  if (!m_routeProxy) return;
  m_routeProxy->RequestRoute(std::make_shared<KxMapRouteData>(shared_from_this(), m_styleFactory));
}

void KxMapCanvas::ReloadRoutes(const std::string& name) {
  if (!m_routeProxy) return;
  m_routeProxy->RequestRoute(name,
                             std::make_shared<KxMapRouteByNameDataImpl>(name, shared_from_this(), m_styleFactory));
}

const std::shared_ptr<KxMapRouteAnswers>& KxMapCanvas::RouteAnswers() const { return m_tileRouteProxy->Answers(); }

bool KxMapCanvas::TakeRouteMarks() {
  std::lock_guard<std::mutex> scene(m_sceneMutex);
  return m_tileRouteProxy->Marks()->Mark(GetRoutes());
}

bool KxMapCanvas::TakeRouteAnswers() {
  KxMapRouteAnswers& answers = *RouteAnswers();
  bool took = false;
  for (;;) {
    if (std::optional<KxMapRouteAnswers::Answer> answer = answers.Take()) {
      {
        std::lock_guard<std::mutex> scene(m_sceneMutex);
        if (*answer) (*answer)(*this);
        // Noted before the request stops being waited for: a frame that
        // finds none waiting saw the answer's reloads of the tiles' routes.
        NotePictureChange();
      }
      answers.Done();
      took = true;
    } else if (std::optional<std::function<void()>> call = answers.NextCall()) {
      (*call)();
    } else {
      return took;
    }
  }
}

void KxMapCanvas::RouteCall(const std::function<void(KxMapCanvas&)>& call) {
  KxMapRouteAnswers& answers = *RouteAnswers();
  if (!answers.Waiting() && !answers.Holding()) {
    call(*this);
    return;
  }
  // Run later as it would have run now: on this view, under its scene lock,
  // with the transition time the host's call was made with.
  const double transitionTime = m_cameraManager->CallTransitionTime().value_or(m_cameraManager->TransitionTime());
  answers.Hold([self = shared_from_this(), call, transitionTime] {
    self->RunQueuedCall([&self, &call] { call(*self); }, transitionTime);
  });
}

void KxMapCanvas::PanAlongRoute(const std::string& name) {
  if (const auto route = FirstRoute(name)) m_cameraManager->PanAlongPath(route->GetPath());
}

void KxMapCanvas::ShowRegionForRoutes(const std::list<std::string>& names,
                                      const Kx::math::Point<2, uint32_t>& screenPoint, const uint32_t& width,
                                      const uint32_t& height) {
  // The union of the routes' bounds, each taken along its route and moved
  // to the copy of the world beside the first: routes across the 180th
  // meridian are framed the short way, as beside Greenwich.
  std::optional<Box> box;
  for (const auto& route : GetRoutes()) {
    if (std::find(names.begin(), names.end(), route->GetName()) == names.end()) continue;
    Box bounds{Kx::math::latLonToGlobalNoWrap(route->GetSouthBound(), route->GetWestBound(), 0),
               Kx::math::latLonToGlobalNoWrap(route->GetNorthBound(), route->GetEastBound(), 0)};
    if (!box) {
      box = bounds;
      continue;
    }
    const double shift = Kx::math::globalNearestX(bounds.first[0], box->first[0]) - bounds.first[0];
    box->first[0] = std::min(box->first[0], bounds.first[0] + shift);
    box->first[1] = std::min(box->first[1], bounds.first[1]);
    box->second[0] = std::max(box->second[0], bounds.second[0] + shift);
    box->second[1] = std::max(box->second[1], bounds.second[1]);
  }
  if (box) ShowBox(*box, screenPoint[0], screenPoint[1], width, height);
}

void KxMapCanvas::SetRoutePositionAheadOfVehicle(const std::string& name, uint32_t segment, uint32_t edge,
                                                 uint32_t point) {
  const auto route = FirstRoute(name);
  if (!route) return;
  if (route->SetPointAheadOfVehicle(segment, edge, point)) {
    // For the views and configurations made after the call too.
    m_tileRouteProxy->Marks()->NoteAhead(*route, segment, edge, point);
    return;
  }
  // Numbers of another route, most likely of the one a re-route replaced.
  KX_LOG(s_canvasTopic, LogLevel_Warning)
      << "SetRoutePositionAheadOfVehicle(\"" << name << "\", " << segment << ", " << edge << ", " << point
      << "): the route has no such point (" << route->PointCount() << " points); its point ahead of the vehicle stays";
}
