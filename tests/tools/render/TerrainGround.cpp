/*
 * Measures how high the camera's look-at point or eye stands over the drawn terrain, and keeps a
 * tally across the frames a test runs. The frame runners draw through the host and hand the canvas
 * to a look callback after each frame, so a measurement belongs to the frame just drawn. A watch
 * gathers its counts over as many runs as it is passed to, and its verdict is asked for
 * afterwards. Frames with no ground to measure against are left out of the tally.
 */
#include "TerrainGround.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <sstream>
#include <thread>

#include "RenderEngine/Camera/KxMapCameraManager.h"
#include "RenderEngine/Camera/KxMapViewingAlgorithm.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "RenderEngine/Engine/KxMapLoadedCriteria.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "foundation/Math/GlobalGrid.h"
#include "support/TimeLimit.h"

namespace Kx {
namespace Test {

std::optional<double> OverGround(const KxMapCanvas& canvas, const Kx::math::Point3<double>& point) {
  if (!canvas.ShowTerrain()) return point[2];
  // The tile lookup gets the wrapped point, so a point in another copy of the world still finds
  // its tile.
  const Kx::math::Point3<double> own = Kx::math::globalWrapPoint(point);
  const std::shared_ptr<KxMapTile> tile =
      canvas.ViewingAlgorithm()->RenderableTileAtPoint(KxMapGetRasterRenderCriteria(canvas.GetRasterState()), own,
                                                       KxMapViewingAlgorithm::Tiles::Ground);
  if (!tile) return std::nullopt;
  return point[2] - tile->ElevationAtPoint(own);
}

std::optional<double> CameraOverGround(const KxMapCanvas& canvas) {
  return OverGround(canvas, canvas.CameraManager()->GetMasterCamera().GetOrigin().Raw());
}

void EyeWatch::Look(const KxMapCanvas& canvas) {
  const std::optional<double> over = canvas.EyeOverGround();
  if (!over) return;
  ++m_judged;
  // Exactly 0 counts as under: the eye has to be strictly above the ground.
  if (*over > 0.0) return;
  // The details are kept for the first bad frame; later ones add to the count and may lower
  // m_lowest.
  if (m_under++ == 0) {
    const KxMapCamera& camera = canvas.CameraManager()->GetMasterCamera();
    const Kx::math::Point3<double> eye = camera.GetEyePosition();
    std::ostringstream first;
    first << "first at judged frame " << m_judged << ": the eye " << *over << " over the ground at "
          << Kx::math::globalToLat(eye) << ", " << Kx::math::globalToLon(eye) << ", tilt "
          << camera.GetDeclination() << ", zoom " << camera.GetBiasedZoom();
    m_first = first.str();
  }
  m_lowest = std::min(m_lowest, *over);
}

::testing::AssertionResult EyeWatch::AboveTheGround(int fewest) const {
  if (m_under > 0)
    return ::testing::AssertionFailure() << m_under << " of " << m_judged << " judged frames with the eye on or under "
                                         << "the ground (lowest " << m_lowest << "; " << m_first << ")";
  // Without this minimum, a run in which no frame could be judged would pass.
  if (m_judged < fewest)
    return ::testing::AssertionFailure() << "only " << m_judged << " frames drew terrain under the eye";
  return ::testing::AssertionSuccess() << m_judged << " frames with the eye above the ground";
}

void GroundWatch::Look(const KxMapCanvas& canvas) {
  const std::optional<double> over = CameraOverGround(canvas);
  if (!over) return;
  ++m_judged;
  // With a tolerance of 1.0, a height of 1.5 is off the ground unless m_mayComeDown is set, while
  // -1.5 is off either way.
  if (std::fabs(*over) <= m_tolerance || (m_mayComeDown && *over > 0.0)) return;
  if (m_off++ == 0) {
    const Kx::math::Point3<double> lookAt = canvas.CameraManager()->GetMasterCamera().GetOrigin().Raw();
    std::ostringstream first;
    first << "first at judged frame " << m_judged << ": " << *over << " over the ground at "
          << Kx::math::globalToLat(lookAt) << ", " << Kx::math::globalToLon(lookAt) << ", the camera at "
          << lookAt[2];
    m_first = first.str();
  }
  // Compared by size but stored with its sign, so the report tells whether the worst frame was
  // under or over the ground.
  if (std::fabs(*over) > std::fabs(m_worst)) m_worst = *over;
}

::testing::AssertionResult GroundWatch::OnTheGround(int fewest) const {
  if (m_off > 0)
    return ::testing::AssertionFailure() << m_off << " of " << m_judged << " judged frames off the ground (worst "
                                         << m_worst << "; " << m_first << ")";
  if (m_judged < fewest)
    return ::testing::AssertionFailure() << "only " << m_judged << " frames drew terrain under the camera";
  return ::testing::AssertionSuccess() << m_judged << " frames on the ground";
}

void FrameWithData(Tools::SceneHost& host, float dt, GroundWatch& watch) {
  FrameWithData(host, dt, [&watch](const KxMapCanvas& canvas) { watch.Look(canvas); });
}

void FrameWithData(Tools::SceneHost& host, float dt, const FrameLook& look) {
  const auto deadline = std::chrono::steady_clock::now() + TimeLimit(std::chrono::seconds(20));
  host.Frame(dt);
  look(*host.Canvas());
  IKxMapEngine::EngineState state;
  // Running out of time ends the wait without a failure, so a caller that needs the data must
  // check for it itself.
  while (host.Engine().GetViewState(host.View(), state) && state.m_awaitedTiles > 0 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
    // No time passes here, so a flight does not move on while its tiles load. These frames are
    // looked at too, so one call can add several judged frames.
    host.Frame(0.0f);
    look(*host.Canvas());
  }
}

::testing::AssertionResult WatchUntilComplete(Tools::SceneHost& host, float dt, GroundWatch& watch,
                                              std::chrono::seconds limit) {
  return WatchUntilComplete(host, dt, [&watch](const KxMapCanvas& canvas) { watch.Look(canvas); }, limit);
}

::testing::AssertionResult WatchUntilComplete(Tools::SceneHost& host, float dt, const FrameLook& look,
                                              std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + TimeLimit(limit);
  IKxMapEngine::EngineState state;
  while (std::chrono::steady_clock::now() < deadline) {
    // Time moves on by dt here even while data is still loading, unlike in FrameWithData.
    host.Frame(dt);
    // Looking comes before the test for completeness, so the frame that completes the scene is
    // watched as well.
    look(*host.Canvas());
    if (host.Engine().GetViewState(host.View(), state) && state.m_sceneComplete) return ::testing::AssertionSuccess();
    // The data sources' workers need the cores more than another frame does.
    std::this_thread::yield();
  }
  return ::testing::AssertionFailure() << "not complete: " << host.Missing();
}

}  // namespace Test
}  // namespace Kx
