// The engine's camera, touch, mode, picking and state calls: front ends to
// the view's canvas that queue the canvas operation for the next Update or
// run it at once on the caller's thread. Whatever moves the camera is
// queued, so calls and touches take effect in the order the host made them.
// A call with a number that is not finite changes nothing and answers false.
#include <cmath>
#include <initializer_list>

#include "RenderEngine/Camera/KxMapCameraManager.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "RenderEngine/Engine/KxMapEngine.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "foundation/Log.h"

using Kx::Foundation::LogLevel_Info;
using Kx::Foundation::LogLevel_Warning;
using Kx::Foundation::Topic;

// Each call turns the host's view handle into a canvas, then either hands a closure to that
// canvas's event queue, which Update works off through ProcessEventQueue, or asks the canvas
// directly. True from a queued call therefore means accepted, not done: a getter called before
// that Update does not see the new value yet. An Update that finds no GL context returns before it
// reaches the queue, so the calls wait for a later one. Closures hold their arguments by value,
// because the caller's variables may be gone when they run.
KX_LOG_INIT();
static Topic s_tileTouchTopic("TileTouch");
static Topic s_engineTopic("KxMapEngine");

namespace {

// False, with a warning naming the call, when a number is not finite: one
// NaN from the host would reach the camera's state through the queued call.
bool AcceptFinite(const char* call, std::initializer_list<double> values) {
  // Floats widen to double without loss, so a float NaN or infinity is still caught here. The
  // first bad value ends the loop, which gives one warning for a call however many of its numbers
  // are bad.
  for (double value : values) {
    if (!std::isfinite(value)) {
      KX_LOG(s_engineTopic, LogLevel_Warning) << call << ": refused " << value;
      return false;
    }
  }
  return true;
}

// False, with a warning naming the call, for an event code that is none of
// eTouchEvent's: queued, it would change nothing, yet the host would take
// the touch for handled.
bool AcceptTouchEvent(const char* call, IKxMapEngine::eTouchEvent event) {
  // The camera manager decides which codes count, so a new touch event has to be known to
  // IsTouchEvent before any touch call here lets it through.
  if (KxMapCameraManager::IsTouchEvent(event)) return true;
  KX_LOG(s_engineTopic, LogLevel_Warning) << call << ": refused the touch event code " << static_cast<int>(event);
  return false;
}

}  // namespace

// False only says that the view has no canvas. The closure owns a reference to the canvas as well
// as a copy of the call, so the canvas outlives a view that is removed while the call still waits.
bool KxMapEngine::QueueOnView(const View* view, const std::function<void(KxMapCanvas&)>& call) {
  std::shared_ptr<KxMapCanvas> canvas = ViewIdToCanvas(view);
  if (!canvas) return false;
  AddFunctionToEventQueue(canvas, [canvas, call] { call(*canvas); });
  return true;
}

bool KxMapEngine::QueueModeSetter(const View* view, const std::function<void(KxMapCanvas&)>& call) {
  std::shared_ptr<KxMapCanvas> canvas = ViewIdToCanvas(view);
  if (!canvas) return false;
  // The view may have gone between the lookup above and this lock, so it is looked for again. The
  // shared lock stays held until the call is queued: a thread that takes m_viewLock exclusively to
  // change m_views cannot come between the check and the queuing.
  std::shared_lock<std::shared_mutex> lock(m_viewLock);
  if (m_views.find(view) == m_views.end()) return false;
  AddFunctionToEventQueue(canvas, [canvas, call] { call(*canvas); });
  return true;
}

bool KxMapEngine::HandleTouchEvent(const View* view, eTouchEvent event, unsigned x, unsigned y, float zoomValue) {
  // The arguments are judged before the view, so a bad touch is logged even for an unknown view.
  // With a bad zoom value the event code is not looked at, and one warning is written.
  if (!AcceptFinite("HandleTouchEvent", {zoomValue}) || !AcceptTouchEvent("HandleTouchEvent", event)) return false;
  std::shared_ptr<KxMapCanvas> canvas = ViewIdToCanvas(view);
  if (!canvas) return false;
  const Kx::math::Point2<float> point(static_cast<float>(x), static_cast<float>(y));
  AddFunctionToEventQueue(canvas, [canvas, event, point, zoomValue] {
    canvas->HandleTouchEvent(event, point, zoomValue);
  });
  // This lookup runs now, on the caller's thread, while the touch itself may still be queued, so
  // the tile logged is the one under the point before the touch has any effect. The topic is asked
  // first to spare the search when nobody logs it; a point without a tile logs nothing.
  if (event == eTouchEvent_Begin && s_tileTouchTopic.IsEnabled(LogLevel_Info)) {
    if (const std::shared_ptr<KxMapTile> tile = canvas->RenderableTileAtPoint(point)) {
      KX_LOG(s_tileTouchTopic, LogLevel_Info) << "[Touching Tile]" << "\n" << tile->GetTileId() << "\n";
    }
  }
  return true;
}

// The coordinates are signed here, so a point left of or above the origin keeps its sign: x = -5
// reaches the canvas as -5.0.
bool KxMapEngine::HandleTouchEvent(const View* view, unsigned long long time, eTouchEvent event, int x, int y,
                                   float zoomValue) {
  if (!AcceptFinite("HandleTouchEvent", {zoomValue}) || !AcceptTouchEvent("HandleTouchEvent", event)) return false;
  const Kx::math::Point2<float> point(static_cast<float>(x), static_cast<float>(y));
  // Only the type changes, to a fixed 64-bit width; the stamp is passed on in the host's own unit.
  const uint64_t stamp = time;
  return QueueOnView(view, [event, stamp, point, zoomValue](KxMapCanvas& canvas) {
    canvas.HandleTouchEvent(event, stamp, point, zoomValue);
  });
}

bool KxMapEngine::HandleMultiTouchEvent(const View* view, unsigned long long time, eTouchEvent event,
                                        const Kx::math::Point2<float>& first, const Kx::math::Point2<float>& second) {
  if (!AcceptFinite("HandleMultiTouchEvent", {first[0], first[1], second[0], second[1]}) ||
      !AcceptTouchEvent("HandleMultiTouchEvent", event))
    return false;
  const uint64_t stamp = time;
  // The points come in by reference, but capturing them by value copies them, so the host may
  // reuse its own as soon as the call returns.
  return QueueOnView(view, [event, stamp, first, second](KxMapCanvas& canvas) {
    canvas.HandleMultiTouchEvent(event, stamp, first, second);
  });
}

bool KxMapEngine::SetInteractionMode(const View* view, eInteractionMode mode) {
  return QueueModeSetter(view, [mode](KxMapCanvas& canvas) { canvas.SetInteractionMode(mode); });
}

IKxMapEngine::eInteractionMode KxMapEngine::GetInteractionMode(const View* view) const {
  const std::shared_ptr<KxMapCanvas> canvas = ViewIdToCanvas(view);
  return canvas ? canvas->GetInteractionMode() : eInteractionMode_Invalid;
}

bool KxMapEngine::SetMultiTouchMode(const View* view, eMultiTouchMode mode) {
  return QueueModeSetter(view, [mode](KxMapCanvas& canvas) { canvas.SetMultiTouchMode(mode); });
}

IKxMapEngine::eMultiTouchMode KxMapEngine::GetMultiTouchMode(const View* view) const {
  const std::shared_ptr<KxMapCanvas> canvas = ViewIdToCanvas(view);
  // An unknown view answers -1 cast to the enum, where the other mode getters have a named Invalid
  // constant. Callers must test for that value before they use the result as a mode.
  return canvas ? canvas->GetMultiTouchMode() : static_cast<eMultiTouchMode>(-1);
}

bool KxMapEngine::SetRenderingMode(const View* view, eRenderingMode mode) {
  return QueueOnView(view, [mode](KxMapCanvas& canvas) { canvas.SetRenderingMode(mode); });
}

IKxMapEngine::eRenderingMode KxMapEngine::GetRenderingMode(const View* view) const {
  const std::shared_ptr<KxMapCanvas> canvas = ViewIdToCanvas(view);
  return canvas ? canvas->GetRenderingMode() : eRenderingMode_Invalid;
}

void KxMapEngine::SetOrientation(const View* view, eOrientation orientation) {
  // The answer of QueueOnView is dropped since this call returns nothing; a host can learn that
  // the view is unknown from GetOrientation, which then gives eOrientation_Invalid.
  QueueOnView(view, [orientation](KxMapCanvas& canvas) { canvas.SetOrientation(orientation); });
}

IKxMapEngine::eOrientation KxMapEngine::GetOrientation(const View* view) const {
  const std::shared_ptr<KxMapCanvas> canvas = ViewIdToCanvas(view);
  return canvas ? canvas->GetOrientation() : eOrientation_Invalid;
}

bool KxMapEngine::LookAt(const View* view, double latitude, double longitude, float heading) {
  // Only finiteness is judged here; the range of the angles is left to the canvas, which gets them
  // as given.
  if (!AcceptFinite("LookAt", {latitude, longitude, heading})) return false;
  return QueueOnView(view,
                     [latitude, longitude, heading](KxMapCanvas& canvas) { canvas.LookAt(latitude, longitude, heading); });
}

bool KxMapEngine::SetZoomLevel(const View* view, float zoom) {
  if (!AcceptFinite("SetZoomLevel", {zoom})) return false;
  return QueueOnView(view, [zoom](KxMapCanvas& canvas) { canvas.SetZoom(zoom); });
}

bool KxMapEngine::SetZoomLevel(const View* view, float zoom, unsigned x, unsigned y, double& latitude,
                               double& longitude) {
  if (!AcceptFinite("SetZoomLevel", {zoom})) return false;
  const std::shared_ptr<KxMapCanvas> canvas = ViewIdToCanvas(view);
  if (!canvas) return false;
  // The ground the host sees under the pixel, found now; the zoom itself
  // waits in the queue behind the touches and calls made before it (a
  // double tap comes while the second finger's BEGIN still waits there).
  const KxMapCanvas::ZoomAim aim = canvas->AimZoom(x, y);
  // Of the aim only the ground point goes into the queue, and it may be empty; ZoomTowards gets it
  // either way. The target serves the answer below.
  const std::optional<Kx::math::DM5Position> ground = aim.ground;
  AddFunctionToEventQueue(canvas, [canvas, zoom, ground] { canvas->ZoomTowards(zoom, ground); });
  // The outputs are written only on success, so after false they hold what the caller put there.
  // They come from the camera as it stood at this call, without the moves still queued ahead of
  // the zoom.
  latitude = aim.target.Latitude();
  longitude = aim.target.Longitude();
  return true;
}

float KxMapEngine::GetZoomLevel(const View* view) {
  // The lock is held across both the lookup and the read of the zoom. An unknown view gives 0.
  std::shared_lock<std::shared_mutex> lock(m_viewLock);
  const std::shared_ptr<KxMapCanvas> canvas = FindCanvas(view);
  return canvas ? canvas->GetZoom() : 0.0f;
}

bool KxMapEngine::BeginSmoothZoomIn(const View* view) {
  return QueueOnView(view, [](KxMapCanvas& canvas) { canvas.BeginSmoothZoomIn(); });
}

bool KxMapEngine::BeginSmoothZoomOut(const View* view) {
  return QueueOnView(view, [](KxMapCanvas& canvas) { canvas.BeginSmoothZoomOut(); });
}

bool KxMapEngine::EndSmoothZoom(const View* view) {
  return QueueOnView(view, [](KxMapCanvas& canvas) { canvas.EndSmoothZoom(); });
}

bool KxMapEngine::ShowRegion(const View* view, double latitude1, double longitude1, double latitude2,
                             double longitude2, unsigned x, unsigned y, unsigned width, unsigned height) {
  if (!AcceptFinite("ShowRegion", {latitude1, longitude1, latitude2, longitude2})) return false;
  // The fields are filled by position, and neighbours share a type, so reordering ShowRegionDesc
  // would swap values here without a compile error.
  const KxMapCanvas::ShowRegionDesc region{latitude1, longitude1, latitude2, longitude2, x, y, width, height};
  return QueueOnView(view, [region](KxMapCanvas& canvas) { canvas.ShowRegion(region); });
}

bool KxMapEngine::CalcRegion(const View* view, double latitude1, double longitude1, double latitude2,
                             double longitude2, unsigned x, unsigned y, unsigned width, unsigned height, float& zoom,
                             double& latitude, double& longitude, bool fitSides) {
  if (!AcceptFinite("CalcRegion", {latitude1, longitude1, latitude2, longitude2})) return false;
  // The results must be ready on return, so this is worked out at once from the canvas as it is,
  // and camera moves still queued do not count. A call refused here leaves zoom, latitude and
  // longitude untouched.
  const std::shared_ptr<KxMapCanvas> canvas = ViewIdToCanvas(view);
  if (!canvas) return false;
  return canvas->CalcRegion(latitude1, longitude1, latitude2, longitude2, x, y, width, height, zoom, latitude,
                            longitude, fitSides);
}

void KxMapEngine::GetEngineState(std::map<const View*, EngineState>& states) {
  std::shared_lock<std::shared_mutex> lock(m_viewLock);
  // Asked once before the loop, so one verdict holds for all views of this answer.
  const bool cannotBeFinal = PictureCannotBeFinal();
  for (const auto& view : m_views) {
    // Entries are added or overwritten but not removed: a map the host reuses keeps the entries of
    // views that have gone since.
    EngineState& state = states[view.first];
    view.second->GetLatchedCanvasState(state);
    if (cannotBeFinal) state.m_sceneComplete = false;
  }
}

bool KxMapEngine::GetViewState(const View* view, EngineState& state) {
  const std::shared_ptr<KxMapCanvas> canvas = ViewIdToCanvas(view);
  if (!canvas) return false;
  canvas->GetLatchedCanvasState(state);
  // This comes after the canvas has filled the state, so that the canvas cannot write over it. It
  // only ever withdraws completeness; it does not grant it.
  if (PictureCannotBeFinal()) state.m_sceneComplete = false;
  return true;
}

std::vector<IKxMapEngine::AnnotationSearchResult> KxMapEngine::GetNearest(const View* view, unsigned x, unsigned y,
                                                                          float radius) {
  const std::shared_ptr<KxMapCanvas> canvas = ViewIdToCanvas(view);
  // An unknown view gives an empty list, so an empty answer does not prove that the view exists.
  if (!canvas) return {};
  return canvas->GetNearest(x, y, radius);
}

std::optional<Kx::math::LatLonHeight> KxMapEngine::GetLatLon(const View* view, unsigned x, unsigned y) {
  const std::shared_ptr<KxMapCanvas> canvas = ViewIdToCanvas(view);
  if (!canvas) return std::nullopt;
  return canvas->GetLatLon(x, y);
}

std::optional<Kx::math::Point2<float>> KxMapEngine::WorldToViewport(const View* view,
                                                                     const Kx::math::LatLonHeight& point) const {
  const std::shared_ptr<KxMapCanvas> canvas = ViewIdToCanvas(view);
  if (!canvas) return std::nullopt;
  // Answered from the canvas as it stands, so the point can be out of date once the next Update
  // runs a queued camera move.
  return canvas->WorldToViewport(point);
}
