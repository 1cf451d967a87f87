// The engine's vehicle, route and turn-arrow calls: each queues the canvas
// operation, the vehicle calls on every view that exists when they are made;
// a view made later takes over the host's vehicle they leave.
// The routes are those of the view's configuration, which its views share
// with their tiles: a call that changes them marks each of those views. A
// route call waits in its view for the routes asked for before it.
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "RenderEngine/Engine/KxMapEngine.h"

namespace {

// Wraps a route operation so that, when the queue runs it, the view's canvas receives it through
// its own RouteCall instead of running it directly. The operation is held by value because the
// wrapper outlives the host's call, and on the every-view path it is copied into each view's
// queue.
std::function<void(KxMapCanvas&)> RouteCall(std::function<void(KxMapCanvas&)> call) {
  return [call = std::move(call)](KxMapCanvas& canvas) { canvas.RouteCall(call); };
}

}  // namespace

// QueueVehicleCall runs the first lambda at once, under the queue lock, so it may capture by
// reference. The second runs in a later frame, after these locals are gone, and must capture by
// value. This form has no height, so the position gets 0.
void KxMapEngine::SetVehiclePosition(double latitude, double longitude, float heading, unsigned accuracy) {
  const Kx::math::LatLonHeight position(latitude, longitude, 0);
  const double course = heading;
  const uint32_t metres = accuracy;
  // Taken before the queue lock that QueueVehicleCall takes, the same order as in CreateView and
  // DeleteView; the opposite order could deadlock with them.
  std::shared_lock<std::shared_mutex> lock(m_viewLock);
  QueueVehicleCall([&](KxMapHostVehicle& host) { host.Fix(position, heading, metres); },
                   [position, course, metres](KxMapCanvas& canvas) {
                     canvas.SetVehiclePosition(position, course, metres);
                   });
}

// The recorded vehicle takes the heading narrowed to float, while the queued call carries the full
// double to the existing canvases.
void KxMapEngine::SetVehiclePosition(const Kx::math::LatLonHeight& position, double heading, unsigned accuracy,
                                     const Kx::math::LatLonHeight& ahead, const Kx::math::LatLonHeight& behind) {
  const uint32_t metres = accuracy;
  std::shared_lock<std::shared_mutex> lock(m_viewLock);
  QueueVehicleCall(
      [&](KxMapHostVehicle& host) { host.Fix(position, static_cast<float>(heading), metres, ahead, behind); },
      [position, heading, metres, ahead, behind](KxMapCanvas& canvas) {
        canvas.SetVehiclePosition(position, heading, metres, ahead, behind);
      });
}

// The view lock is only shared here, so two host threads may get this far together. The queue lock
// inside QueueVehicleCall keeps their records apart, and puts the record and the pushes in the
// same order for both.
void KxMapEngine::SetVehicleRangeRadius(double inner, double outer) {
  std::shared_lock<std::shared_mutex> lock(m_viewLock);
  QueueVehicleCall([&](KxMapHostVehicle& host) { host.SetRangeRadius(inner, outer); },
                   [inner, outer](KxMapCanvas& canvas) { canvas.SetVehicleRangeRadius(inner, outer); });
}

// The recorded animation also moves on with time: RunEventQueue adds each given frame time to the
// host's vehicle, so a view made later starts from the advanced state.
void KxMapEngine::SetGPSAccuracyAnimation(bool enabled, double radius) {
  std::shared_lock<std::shared_mutex> lock(m_viewLock);
  QueueVehicleCall([&](KxMapHostVehicle& host) { host.SetAccuracyAnimation(enabled, radius); },
                   [enabled, radius](KxMapCanvas& canvas) { canvas.SetGPSAccuracyAnimation(enabled, radius); });
}

// Unlike the vehicle calls above, this goes through QueueOnEveryView and leaves nothing in the
// host's vehicle record.
void KxMapEngine::SetRoutePositionAheadOfVehicle(const std::string& route, unsigned segment, unsigned edge,
                                                 unsigned point) {
  std::shared_lock<std::shared_mutex> lock(m_viewLock);
  QueueOnEveryView(RouteCall([route, segment, edge, point](KxMapCanvas& canvas) {
    canvas.SetRoutePositionAheadOfVehicle(route, segment, edge, point);
  }));
}

// Nothing is returned, so an unknown view shows only as the error logged by the look-up.
void KxMapEngine::ReloadRoute(const View* view, const std::string& name) {
  QueueOnViewAndItsSharers(view, RouteCall([name](KxMapCanvas& canvas) { canvas.ReloadRoutes(name); }));
}

// True means the call was queued, not that the route was found. With views A and B of one
// configuration, a call on A is queued once, on A, and marks both for redrawing. If A is deleted
// before the next frame, its canvas is still handed the call.
bool KxMapEngine::EnableRoute(const View* view, const std::string& name) {
  return QueueOnViewAndItsSharers(view, RouteCall([name](KxMapCanvas& canvas) { canvas.EnableRoute(name); }));
}

bool KxMapEngine::DisableRoute(const View* view, const std::string& name) {
  return QueueOnViewAndItsSharers(view, RouteCall([name](KxMapCanvas& canvas) { canvas.DisableRoute(name); }));
}

bool KxMapEngine::EnableAllRoutes(const View* view) {
  return QueueOnViewAndItsSharers(view, RouteCall([](KxMapCanvas& canvas) { canvas.EnableAllRoutes(); }));
}

bool KxMapEngine::DisableAllRoutes(const View* view) {
  return QueueOnViewAndItsSharers(view, RouteCall([](KxMapCanvas& canvas) { canvas.DisableAllRoutes(); }));
}

bool KxMapEngine::HighlightRoute(const View* view, const std::string& name, eHighlightMethod method) {
  return QueueOnViewAndItsSharers(
      view, RouteCall([name, method](KxMapCanvas& canvas) { canvas.HighlightRoute(name, method); }));
}

bool KxMapEngine::UnhighlightRoute(const View* view) {
  return QueueOnViewAndItsSharers(view, RouteCall([](KxMapCanvas& canvas) { canvas.UnhighlightRoute(); }));
}

// The list is copied in the host's order, so the caller may change its own afterwards.
bool KxMapEngine::ReorderRoutes(const View* view, const std::list<std::string>& names) {
  return QueueOnViewAndItsSharers(view, RouteCall([names](KxMapCanvas& canvas) { canvas.ReorderRoutes(names); }));
}

// Queued for the one view, without marking its sharers, as this changes no shared route.
void KxMapEngine::PanAlongRoute(const View* view, const std::string& name) {
  QueueOnView(view, RouteCall([name](KxMapCanvas& canvas) { canvas.PanAlongRoute(name); }));
}

bool KxMapEngine::ShowRegionForRoutes(const View* view, const std::set<std::string>& names, unsigned x, unsigned y,
                                      unsigned width, unsigned height) {
  // The set yields its names sorted and without duplicates, so that is the order the canvas gets;
  // the list overload keeps the caller's order.
  const std::list<std::string> list(names.begin(), names.end());
  return ShowRegionForRoutes(view, list, x, y, width, height);
}

bool KxMapEngine::ShowRegionForRoutes(const View* view, const std::list<std::string>& names, unsigned x, unsigned y,
                                      unsigned width, unsigned height) {
  const Kx::math::Point<2, uint32_t> screenPoint(x, y);
  const uint32_t w = width;
  const uint32_t h = height;
  return QueueOnView(view, RouteCall([names, screenPoint, w, h](KxMapCanvas& canvas) {
    canvas.ShowRegionForRoutes(names, screenPoint, w, h);
  }));
}

bool KxMapEngine::EnableTurnArrow(const View* view, int index) {
  // The conversion wraps a negative index: -1 reaches the canvas as 4294967295.
  const uint32_t arrow = static_cast<uint32_t>(index);
  return QueueOnViewAndItsSharers(view, RouteCall([arrow](KxMapCanvas& canvas) { canvas.EnableTurnArrow(arrow); }));
}

bool KxMapEngine::EnableTurnArrow(const View* view, const std::string& name, int index) {
  const uint32_t arrow = static_cast<uint32_t>(index);
  return QueueOnViewAndItsSharers(
      view, RouteCall([name, arrow](KxMapCanvas& canvas) { canvas.EnableTurnArrow(name, arrow); }));
}

bool KxMapEngine::DisableTurnArrow(const View* view, int index) {
  const uint32_t arrow = static_cast<uint32_t>(index);
  return QueueOnViewAndItsSharers(view, RouteCall([arrow](KxMapCanvas& canvas) { canvas.DisableTurnArrow(arrow); }));
}

bool KxMapEngine::DisableTurnArrow(const View* view, const std::string& name, int index) {
  const uint32_t arrow = static_cast<uint32_t>(index);
  return QueueOnViewAndItsSharers(
      view, RouteCall([name, arrow](KxMapCanvas& canvas) { canvas.DisableTurnArrow(name, arrow); }));
}

// Queued calls are sorted by sequence number across views, so an EnableTurnArrow made earlier,
// even through a sharing view, is handed to its canvas first.
bool KxMapEngine::DisableAllTurnArrows(const View* view) {
  return QueueOnViewAndItsSharers(view, RouteCall([](KxMapCanvas& canvas) { canvas.DisableAllTurnArrows(); }));
}
