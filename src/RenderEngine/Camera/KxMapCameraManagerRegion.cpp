// The camera manager's operations on a whole area or route: fitting a box of
// the map into a rectangle of the screen, and flying along a path.
#include <algorithm>
#include <cmath>

#include "RenderEngine/Camera/KxMapCameraManager.h"
#include "RenderEngine/Overlays/KxMapPath.h"
#include "foundation/Log.h"
#include "foundation/Math/GlobalGrid.h"
#include "foundation/Math/Matrix.h"
#include "foundation/Math/Saturate.h"

using Kx::cameraManager::mcTopic;
using Kx::Foundation::LogLevel_Info;
using Kx::math::DM5Position;
using Kx::math::Vec3d;

namespace {

constexpr float DegToRadF = 0.017453292f;

bool Finite(const Kx::math::Point<3, double>& p) {
  return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}

// Works on the corners as given, without wrapping: x values 10 and 30 give 20, whichever copies of
// the world they name. CalcLookAtDiagonal wraps its answer at the end.
Kx::math::Point3<double> Midpoint(const Kx::math::Point3<double>& a, const Kx::math::Point3<double>& b) {
  return Kx::math::Point3<double>(a[0] + (b[0] - a[0]) * 0.5, a[1] + (b[1] - a[1]) * 0.5,
                                  a[2] + (b[2] - a[2]) * 0.5);
}

}  // namespace

// Answers with the zoom and look-at point that would show the box in the rectangle, and changes
// nothing. It finds the distance t at which the box fits, moves the look-at point so that the box
// lands in the rectangle instead of mid-screen, and turns t into a zoom. Refused input gives back
// the zoom and place on screen.
KxMapCameraManager::RegionFit KxMapCameraManager::CalcLookAtDiagonal(const Point3d& a, const Point3d& b,
                                                                     double left, double bottom, double width,
                                                                     double height, bool fitSides) const {
  std::lock_guard<std::mutex> lock(m_stateMutex);
  // The canvas applies the answer with SetLookAtPoint and SetZoom: the camera
  // as it is moves nothing.
  const RegionFit unchanged{m_masterCamera.GetZoom(), Kx::math::globalWrapPoint(m_masterCamera.GetOrigin().Raw())};
  if (!AcceptFinite(Finite(a) && Finite(b) && std::isfinite(left) && std::isfinite(bottom) &&
                        std::isfinite(width) && std::isfinite(height),
                    "CalcLookAtDiagonal"))
    return unchanged;
  const Point3d centre = Midpoint(a, b);
  const Kx::math::Vec2<float> screen = m_masterCamera.GetScreenSize();
  const double W = screen[0], H = screen[1];

  // The rectangle in the unturned screen: top-left corner, y downwards.
  eOrientation orientation;
  {
    // m_mutex is taken inside m_stateMutex, the order the mode setters use too; the reverse order
    // here could deadlock with them.
    std::lock_guard<std::mutex> modes(m_mutex);
    orientation = m_orientation;
  }
  double x0 = 0.0, y0 = 0.0, w = 0.0, h = 0.0;
  // The host measures bottom upwards, y0 runs downwards: with H = 800, bottom = 100 and height =
  // 200, PortraitBottom gives y0 = 500. Landscape swaps the sides. An unknown orientation leaves w
  // and h at 0, so the check below returns the unchanged picture.
  switch (orientation) {
    case IKxMapEngine::eOrientation_PortraitBottom:
      x0 = left, y0 = H - (bottom + height), w = width, h = height;
      break;
    case IKxMapEngine::eOrientation_PortraitTop:
      x0 = W - (left + width), y0 = bottom, w = width, h = height;
      break;
    case IKxMapEngine::eOrientation_LandscapeLeft:
      x0 = W - (bottom + height), y0 = H - (left + width), w = height, h = width;
      break;
    case IKxMapEngine::eOrientation_LandscapeRight:
      x0 = bottom, y0 = left, w = height, h = width;
      break;
    default:
      break;
  }
  if (!(w > 0.0 && h > 0.0 && W > 0.0 && H > 0.0)) return unchanged;

  const double th = std::tan(static_cast<double>(m_masterCamera.GetHorizontalFOV() / 2.0f * DegToRadF));
  const double tv = std::tan(static_cast<double>(m_masterCamera.GetVerticalFOV() / 2.0f * DegToRadF));
  const double dx = std::fabs(b[0] - a[0]), dy = std::fabs(b[1] - a[1]);
  double t;
  if (fitSides) {
    // At distance t the screen's W pixels show 2 * th * t of the map, so dx fills w pixels at dx *
    // 0.5 * W / w / th. The tighter side decides: a 200 by 100 box in a square rectangle has 1 < 2
    // and is fitted by its width.
    t = w / h < dx / dy ? dx * 0.5 * W / w / th : dy * 0.5 * H / h / tv;
  } else {
    // The whole diagonal must fit the rectangle's shorter side, so the box fits at any heading:
    // sides of 300 and 400 count as 500.
    const double u = Kx::math::magnitude(b - a);
    t = w < h ? u * 0.5 * W / w / th : u * 0.5 * H / h / tv;
  }
  // A point-sized box has no distance to fit at: the closest allowed zoom.
  if (!(t > 0.0)) return RegionFit{static_cast<float>(m_zoomLowerBound.Get()), Kx::math::globalWrapPoint(centre)};
  // Finite corners can still lie so far apart that their difference overflows to infinity.
  if (!std::isfinite(t)) return unchanged;

  // How far the rectangle's centre lies from the screen's, in map units at distance t. With W =
  // 800, x0 = 0 and w = 400 the centre is at 200, so ox is a quarter of the visible width: looking
  // that far to the right puts the box on the left.
  const double ox = th * t * 2.0 * (W / 2.0 - (x0 + w / 2.0)) / W;
  const double oy = tv * t * 2.0 * (H / 2.0 - (y0 + h / 2.0)) / H;
  Vec3d shift;
  switch (orientation) {
    case IKxMapEngine::eOrientation_PortraitBottom:
      shift = Vec3d(ox, -oy, 0.0);
      break;
    case IKxMapEngine::eOrientation_PortraitTop:
      shift = Vec3d(-ox, oy, 0.0);
      break;
    case IKxMapEngine::eOrientation_LandscapeLeft:
      shift = Vec3d(-oy, -ox, 0.0);
      break;
    // Only LandscapeRight gets here; an unknown orientation has already returned with its empty
    // rectangle.
    default:
      shift = Vec3d(oy, ox, 0.0);
      break;
  }
  // The shift so far follows the screen's axes; on a turned map it has to be turned with the
  // heading before it is added to a map point.
  const auto turn = Kx::math::Matrix<double>::buildRotateZDeg(
      Kx::math::RotateZDeg<double>{-static_cast<double>(m_masterCamera.GetHeading())});
  const float zoom =
      Kx::math::realToZoomSpace(static_cast<float>(t), m_masterCamera.GetDistance(), m_baseTileSize);
  // The world's own point, whichever copy of it the box's corners name.
  return RegionFit{zoom, Kx::math::globalWrapPoint(centre + Kx::math::transform(turn, shift))};
}

// Fits each side of the box separately and moves the camera there, where CalcLookAtDiagonal only
// answers. The heading does not enter the fit. Place and zoom go through AskPlace and AskZoom, so
// a part that fingers hold waits for the lift.
void KxMapCameraManager::SetLookAtDiagonal(const Point3d& a, const Point3d& b, double left, double bottom,
                                           double width, double height) {
  if (!AcceptFinite(Finite(a) && Finite(b) && std::isfinite(left) && std::isfinite(bottom) &&
                        std::isfinite(width) && std::isfinite(height),
                    "SetLookAtDiagonal"))
    return;
  std::lock_guard<std::mutex> lock(m_stateMutex);
  // DeclinationForZoom does nothing while this or m_declinationTestFlag is set; with both cleared,
  // the next frame derives the tilt from the new zoom.
  m_tiltFixed = false;
  const double W = m_masterCamera.GetScreenWidth(), H = m_masterCamera.GetScreenHeight();
  if (width <= 0.0 || height <= 0.0 || W <= 0.0 || H <= 0.0) return;
  StopGlides();
  Point3d centre = Midpoint(a, b);
  double dx = std::fabs(b[0] - a[0]), dy = std::fabs(b[1] - a[1]);
  {
    std::lock_guard<std::mutex> modes(m_mutex);
    if (m_orientation == IKxMapEngine::eOrientation_LandscapeLeft ||
        m_orientation == IKxMapEngine::eOrientation_LandscapeRight)
      std::swap(dx, dy);
  }
  // The world extents the whole screen must show.
  const double ex = dx * W / width, ey = dy * H / height;
  // Looks past the box's centre so that the box lands in the rectangle. A box 100 wide in the left
  // 400 of 800 pixels gives ex = 200 and moves the centre by 200 * 200 / 800 = 50.
  centre[0] += ((W - width) * 0.5 - left) * ex / W;
  centre[1] += ((H - height) * 0.5 - bottom) * ey / H;
  const double th = std::tan(m_masterCamera.GetHorizontalFOV() / 2.0 * Kx::math::grid::DegToRad);
  const double tv = std::tan(m_masterCamera.GetVerticalFOV() / 2.0 * Kx::math::grid::DegToRad);
  // The larger distance shows both extents; the smaller would cut one off.
  const double d = std::max(ex * 0.5 / th, ey * 0.5 / tv);
  // Both changes ride one transition.
  AskPlace(centre);
  m_declinationTestFlag = false;
  AskZoom(Kx::math::realToZoomSpace(static_cast<float>(d), m_masterCamera.GetDistance(), m_baseTileSize));
  QueueTransition();
  KX_LOG(mcTopic, LogLevel_Info) << "Animation Started: SetLookAtDiagonal()";
}

void KxMapCameraManager::PanAlongPath(const KxMapPath& path) {
  std::lock_guard<std::mutex> lock(m_stateMutex);
  const Kx::math::Edge<double>::Points points = path.Edge().points();
  // Leaves before StopGlides, so an empty path does not disturb a glide or a transition under way.
  if (points.empty()) return;
  StopGlides();
  m_tiltFixed = false;
  // One point makes no segment to fly. No transition is queued: the next frame shows the place at
  // once, or a running transition bends towards it.
  if (points.size() == 1) {
    AskPlace(points.front());
    return;
  }
  AskPath(path);
}

// Replaces the queue with one animation per segment, beginning at the path's first point and not
// at the picture on screen. Needs m_stateMutex held and at least one point, as points.front() is
// read unchecked.
void KxMapCameraManager::FlyAlongPath(const KxMapPath& path, double blendTime) {
  const Kx::math::Edge<double>::Points points = path.Edge().points();
  m_animations.clear();
  m_heldFlight = false;
  KX_LOG(mcTopic, LogLevel_Info) << "Animations cleared: PanALongPath(KxMapPath const & path)";
  const std::deque<double>& lengths = path.Lengths();
  const double total = path.TotalLength();
  const auto& controlPoints = path.ControlPoints();
  // Only the origin differs between the states of the flight.
  const auto at = [](const KxMapCameraAttributes& state, const Kx::math::Point<3, double>& p) {
    KxMapCameraAttributes moved = state;
    MoveOverMap(moved, p);
    return moved;
  };
  KxMapCameraAttributes start = at(m_attributes, points.front());
  for (size_t i = 1; i < points.size(); ++i) {
    const KxMapCameraAttributes dest = at(start, points[i]);
    const size_t segment = i - 1;
    // Time is shared out by length: segments of 30 and 70 flown in 2 s take 0.6 s and 1.4 s. A
    // path without length, or a segment without a listed length, gets 0 s.
    const double share = total > 0.0 && segment < lengths.size() ? lengths[segment] / total : 0.0;
    const float duration = Kx::math::saturatingFloat(blendTime * share);
    // A segment with a control-point list curves through its first two
    // points; a shorter list is flown straight.
    if (segment < controlPoints.size() && controlPoints[segment].size() >= 2) {
      const std::vector<KxMapCameraAttributes> intermediates{at(start, controlPoints[segment][0]),
                                                             at(start, controlPoints[segment][1])};
      m_animations.emplace_back(start, dest, intermediates, duration, false);
    } else {
      m_animations.emplace_back(start, dest, duration, false);
    }
    start = dest;
  }
  // StepAnimation sets the last animation's destination to m_attributes on each frame, so the
  // target must be the path's end or the last segment would be drawn elsewhere.
  m_attributes = start;
  m_unsteered = Held();
}
