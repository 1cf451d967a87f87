/*
 * Produces one picture from a set of options: it opens a host, runs frames until the scene is done
 * or its limit is reached, then gathers the figures and reads the pixels. The host lives only for
 * this call.
 */
#include "render/RenderScene.h"

#include <chrono>
#include <memory>

#include "url/KxUrlStatistics.h"

namespace Kx {
namespace Tools {

bool RenderScene(const RenderOptions& asked, RgbaImage& image, std::string& error, RenderReport* report) {
  RenderOptions options = asked;
  options.stillPicture = true;
  const std::shared_ptr<KxUrlStatistics> transfers = KxUrlStatistics::GetInstance();
  // The counters are shared through one instance and keep running, so the scene's share is the
  // difference from these starting values.
  const uint32_t requestsBefore = transfers->ResourceRequests();
  const uint32_t startedBefore = transfers->TransfersStarted();
  // Taken before Open, so the time spent opening counts against the load limit.
  const auto deadline = std::chrono::steady_clock::now() + options.loadLimit;
  SceneHost host;
  if (!host.Open(options, error)) return false;
  IKxMapEngine& engine = host.Engine();
  const bool lookAt = options.latitude && options.longitude;
  if (lookAt) {
    // Straight there: no camera flight eats the frames.
    engine.SetTransitionTime(host.View(), 0);
    engine.LookAt(host.View(), *options.latitude, *options.longitude, 0);
  }
  RenderReport ran;
  IKxMapEngine::EngineState state;
  if (options.town || !options.vectorUrl.empty()) {
    if (!host.LoadAndSettle(options, deadline, ran, error)) return false;
  } else {
    // Without tiles the frame count is the limit, not the deadline.
    while (ran.frames < options.frames && !ran.sceneComplete) {
      host.Frame();
      ++ran.frames;
      ran.sceneComplete = engine.GetViewState(host.View(), state) && state.m_sceneComplete;
    }
  }
  if (lookAt) {
    const auto pixel =
        engine.WorldToViewport(host.View(), Kx::math::LatLonHeight(*options.latitude, *options.longitude, 0));
    if (pixel) {
      ran.lookAtX = (*pixel)[0];
      ran.lookAtY = (*pixel)[1];
    }
  }
  ran.tiles = host.CountTiles();
  ran.requests = transfers->ResourceRequests() - requestsBefore;
  ran.transfers = transfers->TransfersStarted() - startedBefore;
  // Reached only on success; after a failure the caller's report is unchanged.
  if (report) *report = ran;
  image = host.Read();
  return true;
}

}  // namespace Tools
}  // namespace Kx
