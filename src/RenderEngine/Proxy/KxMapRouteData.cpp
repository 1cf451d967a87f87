/*
 * Stages the routes a source replays as polylines, then builds their overlays and quad trees and
 * posts a single answer that changes the view later. NewRoute opens the route that the segment,
 * edge, style and point calls act on; without one they do nothing but log or return. m_edgeMode
 * carries from those calls to the next AddPoint whether a stored edge is continued or begun.
 * Construction registers a request, which is answered by the completion or, failing that, by the
 * destructor, unless the views have withdrawn.
 */
#include "RenderEngine/Proxy/KxMapRouteData.h"


#include "RenderEngine/Config/KxMapStyleParamsFactory.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "RenderEngine/Proxy/KxMapRouteAnswers.h"
#include "RenderEngine/Proxy/KxMapRouteMarks.h"
#include "foundation/Log.h"
#include "foundation/Math/GlobalGrid.h"

using Kx::Foundation::LogLevel_Error;
using Kx::Foundation::LogLevel_Info;
using Kx::Foundation::LogLevel_Verbose;
using Kx::Foundation::LogLevel_Warning;

KX_LOG_INIT();
static Kx::Foundation::Topic s_topic("KxMapRouteData");

namespace {
const char* const kStylePrefix = "route.";
}  // namespace

KxMapRouteData::Route::Route(const std::string& name, const std::string& style, const KxMapArrowParams& arrowParams)
    : m_name(name),
      m_style(style),
      m_arrowParams(arrowParams),
      m_edges(std::make_shared<KxMapRouteEdges>()),
      m_segments(std::make_shared<std::vector<KxMapRoute::Segment>>()),
      m_edgeStartIndices(std::make_shared<std::vector<uint32_t>>()) {}

// Takes from the canvas all that the later work needs, so that the source's thread does not touch
// the canvas itself. m_asked is read now, so that a mark the host sets while the request is under
// way outlives its answer.
KxMapRouteData::KxMapRouteData(const std::shared_ptr<KxMapCanvas>& canvas,
                               const std::shared_ptr<KxMapStyleParamsFactory>& styleFactory)
    : m_answers(canvas->RouteAnswers()),
      m_styleFactory(styleFactory),
      m_renderInterface(canvas->RenderInterface()),
      m_viewStyles(canvas->StyleFactory()),
      m_tileRoutes(canvas->TileRouteProxy()),
      m_smoothing(m_tileRoutes->CurrentSmoothing()),
      m_asked(m_tileRoutes->Marks()->Now()) {
  m_answers->Sent(Life());
}

KxMapRouteData::~KxMapRouteData() {
  // A receiver dropped without completing posts an empty answer; otherwise its request would stay
  // waited for and the host's held calls would not run.
  if (!m_completed) m_answers->Answered(nullptr);
}

void KxMapRouteData::NewRoute(const std::string& name, const std::string& style, const KxMapArrowParams& arrowParams) {
  KX_LOG(s_topic, LogLevel_Info) << "NewRoute(" << name << ", " << style << ")";
  m_style = kStylePrefix + style;
  if (m_styleFactory) m_styleFactory->KnowsStyle(m_style, "Route style");
  m_routes.emplace_back(name, m_style, arrowParams);
  // Both counts are per route: edge entries and point indices start again at zero.
  m_edgeCalls = 0;
  m_pointCount = 0;
  m_edgeMode = eEdgeMode_New;
}

void KxMapRouteData::NewSegment() { AddSegment(nullptr); }

void KxMapRouteData::NewSegment(const KxMapArrowParams& arrowParams) {
  AddSegment(std::make_shared<KxMapArrowParams>(arrowParams));
}

void KxMapRouteData::AddSegment(const std::shared_ptr<KxMapArrowParams>& arrowParams) {
  KX_LOG(s_topic, LogLevel_Verbose) << "NewSegment()";
  if (m_routes.empty()) {
    KX_LOG(s_topic, LogLevel_Error) << "called NewSegment without first calling NewRoute";
    return;
  }
  Route& route = m_routes.back();
  KxMapRoute::Segment segment;
  // Both indices name what comes next. With three NewEdge calls of which one was joined to the
  // edge before, two edges are stored, so m_firstEdge is 2 and m_firstEdgeEntry is 3.
  segment.m_firstEdge = static_cast<uint32_t>(route.m_edges->size());
  segment.m_firstEdgeEntry = m_edgeCalls;
  segment.m_arrowParams = arrowParams;
  route.m_segments->push_back(segment);
  // Makes m_firstEdge come true: the next point has to open a stored edge, not extend the last
  // one.
  m_edgeMode = eEdgeMode_New;
}

void KxMapRouteData::NewEdge() { NewEdge(std::string()); }

void KxMapRouteData::NewEdge(const std::string& style) {
  KX_LOG(s_topic, LogLevel_Info) << "KxMapRouteData::NewEdge(" << style << ")";
  if (m_routes.empty()) {
    KX_LOG(s_topic, LogLevel_Error) << "called NewEdge without first calling NewRoute(style)";
    return;
  }
  m_routes.back().m_edgeStartIndices->push_back(m_pointCount);
  ++m_edgeCalls;
  // A pending New stays, since joining would attach the point to an edge of the segment or style
  // before.
  if (m_edgeMode != eEdgeMode_New) m_edgeMode = eEdgeMode_Join;
  if (!style.empty()) SetStyle(style);
}

void KxMapRouteData::SetStyle(const std::string& style) {
  KX_LOG(s_topic, LogLevel_Info) << "SetStyle(" << style << ")";
  if (m_routes.empty()) {
    KX_LOG(s_topic, LogLevel_Error) << "called SetStyle without first calling NewRoute";
    return;
  }
  const std::string key = kStylePrefix + style;
  if (m_styleFactory) m_styleFactory->KnowsStyle(key, "Route style");
  // Repeating the current style leaves the polyline whole. Changing it and changing back before
  // the next point still starts a new edge.
  if (key != m_style) m_edgeMode = eEdgeMode_New;
  m_style = key;
  m_routes.back().m_style = key;
}

bool KxMapRouteData::DuplicatesLastPoint(const Kx::math::Point3<double>& point) const {
  if (m_routes.empty()) return false;
  const KxMapRouteEdges& edges = *m_routes.back().m_edges;
  if (edges.empty() || edges.back().points->empty()) return false;
  const KxMapRoutePoint& last = edges.back().points->back();
  // Exact comparison: a point that differs by mere rounding counts as another place and opens an
  // edge.
  return last[0] == point[0] && last[1] == point[1] && last[2] == point[2];
}

void KxMapRouteData::AddPoint(double latitude, double longitude, double height) {
  if (m_routes.empty()) {
    KX_LOG_HERE(LogLevel_Error)
        << "No route added yet to add a point to in KxMapRouteData::AddPoint().  Must call NewRoute first!";
    return;
  }
  const Kx::math::Point3<double> global = Kx::math::latLonToGlobal(latitude, longitude, height);
  KxMapRouteEdges& edges = *m_routes.back().m_edges;
  // Points A, B, then NewEdge, then B, C give one edge A B B C with indices 0 to 3. With D in
  // place of the second B they give two edges, A B and D C, with the same indices.
  switch (m_edgeMode) {
    case eEdgeMode_New:
      edges.emplace_back(m_style);
      KX_LOG(s_topic, LogLevel_Verbose) << "forced edge";
      break;
    case eEdgeMode_Join:
      if (DuplicatesLastPoint(global)) {
        KX_LOG(s_topic, LogLevel_Verbose) << "connected edge to previous edge";
      } else {
        edges.emplace_back(m_style);
        KX_LOG(s_topic, LogLevel_Verbose) << "new edge for discontinuous segments";
      }
      break;
    default:
      break;
  }
  m_edgeMode = eEdgeMode_Append;
  // The index runs on across the route's edges and counts repeated points. As a float it is exact
  // up to 16777216.
  edges.back().points->emplace_back(global, static_cast<float>(m_pointCount));
  ++m_pointCount;
}

void KxMapRouteData::SetStart(double latitude, double longitude, double height) {
  if (m_routes.empty()) return;
  // A start given here wins over the first point, which completion uses only when none was set.
  m_routes.back().m_start = Kx::math::latLonToGlobal(latitude, longitude, height);
}

void KxMapRouteData::SetFinish(double latitude, double longitude, double height) {
  if (m_routes.empty()) return;
  m_routes.back().m_finish = Kx::math::latLonToGlobal(latitude, longitude, height);
}

void KxMapRouteData::ClearRoutes(KxMapCanvas& canvas) const { canvas.ClearRoutes(); }

bool KxMapRouteData::Replaces(const std::string&) const { return true; }

bool KxMapRouteData::Withdrawn() const { return !m_answers || m_answers->Withdrawn(); }

void KxMapRouteData::SetRequestResult(eKxMapRequestResult result) {
  if (m_completed) {
    KX_LOG(s_topic, LogLevel_Warning) << "SetRequestResult(" << result << ") on a completed route request is ignored";
    return;
  }
  // Set before any early return below, so that the destructor posts no second answer through the
  // m_answers moved away next.
  m_completed = true;
  // The answer holds the receiver until a view takes it in; the receiver
  // lets go of what holds the answers, which would otherwise hold it for
  // ever.
  const std::shared_ptr<KxMapRouteAnswers> answers = std::move(m_answers);
  const std::shared_ptr<KxMapTileRouteProxy> tileRoutes = std::move(m_tileRoutes);
  std::vector<Answered> answered;
  // Once no view takes the routes in any more, nothing more is built:
  // looked at before each route and each piece of a route's quad tree, so
  // that the views' end waits for little of this work.
  const auto withdrawn = [&answers] { return answers->Withdrawn(); };
  for (Route& route : m_routes) {
    // A withdrawn queue drops answers, so leaving without posting one loses nothing.
    if (withdrawn()) return;
    const KxMapRouteEdges& edges = *route.m_edges;
    // The ends of the stored geometry stand in for a start or finish not given. A route with
    // neither points nor explicit ends stays without them and is left out.
    if (!route.m_start && !edges.empty() && !edges.front().points->empty()) {
      route.m_start = edges.front().points->front();
    }
    if (!route.m_finish && !edges.empty() && !edges.back().points->empty()) {
      route.m_finish = edges.back().points->back();
    }
    if (result == eKxMapRequestResult_Complete && route.m_start && route.m_finish) {
      auto overlay = std::make_shared<KxMapRoute>(m_renderInterface, m_viewStyles, route.m_name, route.m_arrowParams,
                                                  route.m_edges, route.m_segments, route.m_edgeStartIndices,
                                                  *route.m_start, *route.m_finish);
      KxMapRouteQuadTree tree = tileRoutes->Prepare(*overlay, m_smoothing, withdrawn);
      if (!tree) return;
      answered.push_back(Answered{std::move(overlay), std::move(tree)});
    }
  }
  const bool complete = result == eKxMapRequestResult_Complete;
  // Needs the receiver to be owned by a shared_ptr, else shared_from_this throws. The body runs on
  // the thread that takes the answer in, so the canvas is touched only there.
  answers->Answered([self = shared_from_this(), answered = std::move(answered), marks = tileRoutes->Marks(),
                     complete](KxMapCanvas& canvas) {
    // The routes replaced keep what the host switched on them.
    const std::deque<std::shared_ptr<KxMapRoute>> replaced = canvas.GetRoutes();
    // The list of replaced routes has to be copied before this call; its shared pointers keep them
    // alive for KeepHostSwitches.
    self->ClearRoutes(canvas);
    std::vector<std::shared_ptr<KxMapRoute>> routes;
    for (const Answered& route : answered) {
      route.route->KeepHostSwitches(replaced);
      canvas.AddRoute(route.route, route.tree);
      routes.push_back(route.route);
    }
    // What the source holds now ends the host's marks of routes it no longer
    // holds as they were; a failed request tells nothing of them.
    if (complete)
      marks->Answered(routes, [&self](const std::string& name) { return self->Replaces(name); }, self->m_asked);
    // Reached after a failure too, as the view has lost its old routes even when none were added.
    canvas.CompleteRoute();
    canvas.ReloadTileRoute();
  });
}
