// The canvas's camera operations: zoom, look-at, fitting a region of the map
// into a screen rectangle, touch input and the camera modes, each handed to
// the view's camera manager.
#include "RenderEngine/Camera/KxMapCameraManager.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "foundation/Math/GlobalGrid.h"

void KxMapCanvas::SetZoom(const float& zoom) { m_cameraManager->SetZoom(zoom); }

Kx::math::LatLonHeight KxMapCanvas::SetZoom(float zoom, uint32_t x, uint32_t y) {
  return m_cameraManager->SetZoom(zoom, x, y);
}

// Two steps in a fixed order: the pixel is first resolved to a ground point, and the zoom answer
// is then worked out from that point. The method is const and calls no zoom setter, so a caller
// can ask for the aim without starting a zoom.
KxMapCanvas::ZoomAim KxMapCanvas::AimZoom(uint32_t x, uint32_t y) const {
  ZoomAim aim;
  aim.ground = m_cameraManager->GetTouchGlobal(Kx::math::Point2<float>(static_cast<float>(x), static_cast<float>(y)));
  aim.target = m_cameraManager->ZoomAnswer(aim.ground);
  return aim;
}

// Takes a ground point found beforehand instead of a pixel, so nothing is looked up on the screen
// here. An empty point is handed on as it is; the camera manager decides what zooming without one
// means.
void KxMapCanvas::ZoomTowards(float zoom, const std::optional<Kx::math::DM5Position>& ground) {
  m_cameraManager->ZoomTowards(zoom, ground);
}

// Reads the manager's target zoom, while StillPose in the completeness code reads the zoom of the
// master camera itself. The two need not agree at a given moment.
float KxMapCanvas::GetZoom() const { return m_cameraManager->GetTargetZoom(); }

void KxMapCanvas::BeginSmoothZoomIn() { m_cameraManager->BeginSmoothZoomIn(); }

void KxMapCanvas::BeginSmoothZoomOut() { m_cameraManager->BeginSmoothZoomOut(); }

void KxMapCanvas::EndSmoothZoom() { m_cameraManager->EndSmoothZoom(); }

void KxMapCanvas::LookAt(const double& latitude, const double& longitude, const float& heading) {
  m_cameraManager->SetLookAtPoint(Kx::math::latLonToGlobal(latitude, longitude, 0), heading);
}

// With west 170 and east -170 the raw x values lie 340 degrees apart; shifting the north-east x to
// its copy nearest the south-west one leaves a box 20 degrees wide. That x may then lie beyond the
// world's edge, and it is the smaller of the two when the corners come the other way round, so
// code using a Box must not assume that x grows from first to second.
KxMapCanvas::Box KxMapCanvas::HostBox(double north, double west, double south, double east) {
  // Either corner's longitude may be the west one: the box spans the short
  // way between them, across the 180th meridian when that is shorter.
  const Kx::math::Point3<double> southWest = Kx::math::latLonToGlobal(south, west, 0);
  Kx::math::Point3<double> northEast = Kx::math::latLonToGlobal(north, east, 0);
  northEast[0] = Kx::math::globalNearestX(northEast[0], southWest[0]);
  return {southWest, northEast};
}

// Host rectangles count y downwards from the top. On a screen 800 high, y 100 and height 200 give
// a bottom of 800 - 100 - 200 = 500. With y 700 the result is -100, which unsigned arithmetic
// would wrap to a huge number. Only the fit is computed; the camera stays where it is.
std::pair<float, Kx::math::Point3<double>> KxMapCanvas::FitRegion(const Box& box, uint32_t x, uint32_t y,
                                                                   uint32_t width, uint32_t height,
                                                                   bool fitSides) const {
  // The camera manager measures the rectangle from the bottom edge. Signed:
  // the host's rectangle may reach above the top of the screen.
  const double bottom = m_cameraManager->GetScreenHeight() - double(y) - double(height);
  const KxMapCameraManager::RegionFit fit =
      m_cameraManager->CalcLookAtDiagonal(box.first, box.second, x, bottom, width, height, fitSides);
  return {fit.zoom, fit.lookAt};
}

void KxMapCanvas::ShowBox(const Box& box, uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
  // Zoom and look-at come from one fit made before either setter runs, so the second setter does
  // not work from a camera the first has already changed.
  const auto fit = FitRegion(box, x, y, width, height, false);
  m_cameraManager->SetLookAtPoint(fit.second);
  m_cameraManager->SetZoom(fit.first);
}

void KxMapCanvas::ShowRegion(const ShowRegionDesc& region) {
  ShowBox(HostBox(region.north, region.west, region.south, region.east), region.x, region.y, region.width,
          region.height);
}

// The query counterpart of ShowRegion: the same box and fit, but the answer goes to the out
// parameters and no camera setter is called. The caller chooses fitSides here, whereas ShowBox
// fixes it at false, so the two can differ for the same region. The result is true for every
// input.
bool KxMapCanvas::CalcRegion(double north, double west, double south, double east, uint32_t x, uint32_t y,
                             uint32_t width, uint32_t height, float& zoom, double& latitude, double& longitude,
                             bool fitSides) const {
  // The look-at point is the world's own: its longitude lies in [-180, 180).
  const auto fit = FitRegion(HostBox(north, west, south, east), x, y, width, height, fitSides);
  zoom = fit.first;
  latitude = Kx::math::globalToLat(fit.second);
  longitude = Kx::math::globalToLon(fit.second);
  return true;
}

void KxMapCanvas::HandleTouchEvent(const IKxMapEngine::eTouchEvent& event, const Kx::math::Point2<float>& point,
                                   const float& zoomValue) {
  m_cameraManager->HandleTouchEvent(event, point, zoomValue);
}

void KxMapCanvas::HandleTouchEvent(const IKxMapEngine::eTouchEvent& event, const uint64_t& time,
                                   const Kx::math::Point2<float>& point, const float& zoomValue) {
  m_cameraManager->HandleTouchEvent(event, time, point, zoomValue);
}

void KxMapCanvas::HandleMultiTouchEvent(const IKxMapEngine::eTouchEvent& event, const uint64_t& time,
                                        const Kx::math::Point2<float>& first,
                                        const Kx::math::Point2<float>& second) {
  m_cameraManager->HandleMultiTouchEvent(event, time, first, second);
}

// The canvas keeps no copy of the orientation or of the rendering, multi-touch and interaction
// modes below: getters and setters both go to the camera manager, so there is no second value to
// keep in step.
IKxMapEngine::eOrientation KxMapCanvas::GetOrientation() const { return m_cameraManager->GetOrientation(); }

void KxMapCanvas::SetOrientation(const IKxMapEngine::eOrientation& orientation) {
  m_cameraManager->SetOrientation(orientation);
}

IKxMapEngine::eRenderingMode KxMapCanvas::GetRenderingMode() const { return m_cameraManager->GetRenderingMode(); }

void KxMapCanvas::SetRenderingMode(const IKxMapEngine::eRenderingMode& mode) {
  m_cameraManager->SetRenderingMode(mode);
}

IKxMapEngine::eMultiTouchMode KxMapCanvas::GetMultiTouchMode() const { return m_cameraManager->GetMultiTouchMode(); }

void KxMapCanvas::SetMultiTouchMode(const IKxMapEngine::eMultiTouchMode& mode) {
  m_cameraManager->SetMultiTouchMode(mode);
}

IKxMapEngine::eInteractionMode KxMapCanvas::GetInteractionMode() const {
  return m_cameraManager->GetInteractionMode();
}

void KxMapCanvas::SetInteractionMode(const IKxMapEngine::eInteractionMode& mode) {
  m_cameraManager->SetInteractionMode(mode);
}
