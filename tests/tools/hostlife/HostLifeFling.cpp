/*
 * Plays one drag through several touch deliveries and compares how far the map glides after each.
 * Check records the current camera, and for each delivery Glide has Restart bring that camera
 * back, plays the drag and measures the way from the lift to rest. The first delivery sets the
 * length the others are held against. Afterwards the view stays in PanAndZoom with a transition
 * time of 0, and the camera rests where the last glide left it.
 */
#include "HostLifeFling.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "RenderEngine/Camera/KxMapCamera.h"
#include "RenderEngine/Camera/KxMapCameraManager.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "foundation/Math/GlobalGrid.h"

namespace Kx {
namespace Test {

namespace {

constexpr float kDt = 1.0f / 60;
constexpr double kMetresPerDegree = 111320.0;
constexpr double kRadiansPerDegree = 3.14159265358979 / 180.0;

}  // namespace

HostLifeFling::HostLifeFling(Tools::SceneHost& host, HostLifePlayer& player, HostLifeModel& model,
                             HostLifePlayer::FrameFunction frame)
    : m_host(host), m_player(player), m_model(model), m_frame(std::move(frame)) {}

// Needs the camera that Check has stored. The transition time of 0 keeps the jump back from being
// animated.
void HostLifeFling::Restart() {
  IKxMapEngine& engine = m_host.Engine();
  engine.SetTransitionTime(m_host.View(), 0.0f);
  engine.LookAt(m_host.View(), m_lat, m_lon, m_heading);
  engine.SetZoomLevel(m_host.View(), m_zoom);
  for (int frame = 0; frame < 120; ++frame) {
    m_frame(kDt);
    // At least three frames run before the animation state is trusted to end the wait; 120 frames,
    // or 2 s, are the limit.
    if (frame >= 2 && !m_host.Canvas()->CameraManager()->IsAnimating()) break;
  }
}

double HostLifeFling::Glide(const HostAction& drag) {
  Restart();
  std::string error;
  m_player.Play(drag, error);
  const auto lookAt = [this] { return m_host.Canvas()->CameraManager()->GetLookAtPoint(); };
  const Kx::math::Point3<double> lifted = lookAt();
  // Until the glide has run out (the look-at point still for 3 frames), in
  // frames of 1/20 s: a glide goes by time, whatever the frames.
  Kx::math::Point3<double> last = lifted;
  // A single moving frame sets the count back to 0. The limit of 240 frames is 12 s of glide.
  for (int frame = 0, still = 0; frame < 240 && still < 3; ++frame) {
    m_frame(1.0f / 20);
    const Kx::math::Point3<double> now = lookAt();
    still = now == last ? still + 1 : 0;
    last = now;
  }
  const double north = (Kx::math::globalToLat(last) - Kx::math::globalToLat(lifted)) * kMetresPerDegree;
  // A degree of longitude shrinks with the cosine of the latitude: at 60 degrees it is about 55660
  // m, half of one of latitude.
  const double east = (Kx::math::globalToLon(last) - Kx::math::globalToLon(lifted)) * kMetresPerDegree *
                      std::cos(Kx::math::globalToLat(lifted) * kRadiansPerDegree);
  return std::hypot(north, east);
}

void HostLifeFling::Check(const HostAction& world, HostLifeRules& rules) {
  IKxMapEngine& engine = m_host.Engine();
  engine.SetInteractionMode(m_host.View(), IKxMapEngine::eInteractionMode_PanAndZoom);
  // The model is told as well, so that it agrees with the mode just set on the engine.
  m_model.interaction = IKxMapEngine::eInteractionMode_PanAndZoom;
  const Kx::math::Point3<double> at = m_host.Canvas()->CameraManager()->GetLookAtPoint();
  m_lat = Kx::math::globalToLat(at);
  m_lon = Kx::math::globalToLon(at);
  IKxMapEngine::EngineState state;
  engine.GetViewState(m_host.View(), state);
  m_heading = state.m_heading;
  m_zoom = state.m_zoom;
  // Glides are measured in pixels of the start's camera: a drag at a close
  // zoom glides a metre or less, and is measured all the same.
  const KxMapCamera& start = m_host.Canvas()->CameraManager()->GetMasterCamera();
  // Taken once, before a drag can move the camera, so every glide has the same scale. A camera 800
  // m wide on 400 pixels gives 2 m per pixel, and a glide of 300 m counts as 150.
  const double metresPerPixel = start.GetMetersHorizontal() / std::max(1.0f, start.GetScreenWidth());
  HostAction drag("touch");
  drag.Set("fingers", 1)
      .Set("x", m_player.Width() / 2)
      .Set("y", m_player.Height() * 3 / 5)
      .Set("dx", world.Number("drag-dx", 16))
      .Set("dy", world.Number("drag-dy", 0))
      .Set("frames", world.Int("drag-frames", 10))
      .Set("dt", kDt)
      .Set("lift", "fling");
  // Order matters: the first entry is the reference, and the last is the one the half-speed fault
  // slows down.
  const struct {
    int hz;
    const char* stamps;
  } deliveries[] = {{60, "advance"}, {240, "advance"}, {240, "batch"}, {480, "advance"}, {480, "batch"}, {240, "drag"}};
  double reference = 0.0;
  std::ostringstream glides;
  bool agree = true;
  for (const auto& delivery : deliveries) {
    drag.Set("hz", delivery.hz).Set("stamps", delivery.stamps);
    // A host whose last delivery drags at half the speed (the fling-agrees
    // fault).
    drag.Set("dt", m_model.faults.flingHalfSpeed && &delivery == std::end(deliveries) - 1 ? 2 * kDt : kDt);
    const double glide = Glide(drag) / metresPerPixel;
    if (&delivery == deliveries) reference = glide;
    // Against a reference of 150 pixels, 180 gives 1.2 and agrees, while 200 gives 1.33 and does
    // not. With a reference of 0, any glide gets a ratio far out of range.
    const double ratio = reference > 0.0 ? glide / reference : glide > 0.0 ? 1e9 : 1.0;
    glides << (&delivery == deliveries ? " " : ", ") << delivery.hz << " Hz " << delivery.stamps << " " << glide
           << " px (" << ratio << "x)";
    // The loop goes on after a mismatch, so the failure lists the glides of all deliveries.
    agree = agree && ratio >= 0.8 && ratio <= 1.25;
  }
  // A drag this fast glides, however close the zoom.
  if (reference < 1.0) agree = false;
  if (!agree) rules.Fail("fling-agrees", "the drag " + drag.Text() + " glides" + glides.str());
}

}  // namespace Test
}  // namespace Kx
