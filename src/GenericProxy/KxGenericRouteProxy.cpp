#include "GenericProxy/KxGenericRouteProxy.h"

#include <algorithm>

#include "RenderEngine/Proxy/IKxMapRouteData.h"
#include "foundation/Log.h"
#include "foundation/Math/LatLonHeight.h"

using Kx::Foundation::LogLevel_Info;
using Kx::Foundation::LogLevel_Verbose;
using Kx::Foundation::LogLevel_Warning;

KX_LOG_INIT();
static Kx::Foundation::Topic s_topic("GenericRouteProxy");

KxGenericRouteProxy::KxGenericRouteProxy() = default;
KxGenericRouteProxy::~KxGenericRouteProxy() = default;

void KxGenericRouteProxy::NewRoute(const std::string& name, const std::string& style,
                                   const KxMapArrowParams& arrowParams) {
  KX_LOG(s_topic, LogLevel_Info) << "New route " << name << " style:" << style;
  m_staged.push_back(Route{{}, name, style, arrowParams});
}

void KxGenericRouteProxy::NewSegment() {
  if (m_staged.empty()) {
    KX_LOG(s_topic, LogLevel_Warning) << "NewSegment without a route: ignored";
    return;
  }
  KX_LOG(s_topic, LogLevel_Verbose) << "New segment";
  m_staged.back().segments.emplace_back();
}

void KxGenericRouteProxy::NewEdge() {
  if (m_staged.empty() || m_staged.back().segments.empty()) {
    KX_LOG(s_topic, LogLevel_Warning) << "NewEdge without a segment: ignored";
    return;
  }
  KX_LOG(s_topic, LogLevel_Verbose) << "New edge";
  m_staged.back().segments.back().push_back(RouteEdge{});
}

void KxGenericRouteProxy::NewEdge(const std::string& style) {
  if (m_staged.empty() || m_staged.back().segments.empty()) {
    KX_LOG(s_topic, LogLevel_Warning) << "NewEdge(style) without a segment: ignored";
    return;
  }
  KX_LOG(s_topic, LogLevel_Verbose) << "New edge(style)";
  m_staged.back().segments.back().push_back(RouteEdge{style, {}});
}

void KxGenericRouteProxy::AddPoint(double latitude, double longitude, double height) {
  RouteEdge* edge = LastEdge("AddPoint");
  if (!edge) return;
  // Counted, and logged once with the batch's end: a host may send a whole
  // route of them.
  if (!Kx::math::IsPlaceable(Kx::math::LatLonHeight(latitude, longitude, height))) {
    ++m_droppedPoints;
    return;
  }
  KX_LOG(s_topic, LogLevel_Verbose) << "Add point Lat:" << latitude << " Long:" << longitude << " Height:" << height;
  edge->points.push_back(RoutePoint{latitude, longitude, height});
}

KxGenericRouteProxy::RouteEdge* KxGenericRouteProxy::LastEdge(const char* call) {
  if (m_staged.empty() || m_staged.back().segments.empty() || m_staged.back().segments.back().empty()) {
    KX_LOG(s_topic, LogLevel_Warning) << call << " without an edge: ignored";
    return nullptr;
  }
  return &m_staged.back().segments.back().back();
}

void KxGenericRouteProxy::SetRequestResult(eKxMapRequestResult result) {
  if (m_droppedPoints != 0) {
    KX_LOG(s_topic, LogLevel_Warning) << "dropped " << m_droppedPoints
                                      << " route points that are not finite or lie outside the latitude and "
                                         "longitude ranges";
    m_droppedPoints = 0;
  }
  if (result == eKxMapRequestResult_Complete) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const Route& staged : m_staged) {
      m_routes.erase(std::remove_if(m_routes.begin(), m_routes.end(),
                                    [&](const Route& route) { return route.name == staged.name; }),
                     m_routes.end());
      m_routes.push_back(staged);
    }
  }
  m_staged.clear();
}

void KxGenericRouteProxy::Clear() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_routes.clear();
}

void KxGenericRouteProxy::RequestRoute(const std::shared_ptr<IKxMapRouteData>& request) {
  if (!request) return;
  std::lock_guard<std::mutex> lock(m_mutex);
  for (const Route& route : m_routes) ProcessRoute(route, *request);
  request->SetRequestResult(eKxMapRequestResult_Complete);
}

void KxGenericRouteProxy::RequestRoute(const std::string& name, const std::shared_ptr<IKxMapRouteData>& request) {
  if (!request) return;
  std::lock_guard<std::mutex> lock(m_mutex);
  KX_LOG(s_topic, LogLevel_Info) << "Request route";
  for (const Route& route : m_routes) {
    if (route.name == name) ProcessRoute(route, *request);
  }
  request->SetRequestResult(eKxMapRequestResult_Complete);
}

void KxGenericRouteProxy::ProcessRoute(const Route& route, IKxMapRouteData& request) {
  KX_LOG(s_topic, LogLevel_Info) << "Processing route";
  request.NewRoute(route.name, route.style, route.arrowParams);
  for (const Segment& segment : route.segments) {
    if (segment.empty()) continue;
    request.NewSegment();
    for (const RouteEdge& edge : segment) {
      if (edge.points.empty()) continue;
      request.NewEdge(edge.style);
      for (const RoutePoint& point : edge.points) request.AddPoint(point.latitude, point.longitude, point.height);
    }
  }
}
