// A long route handed over as a host's router does it, through the data
// sources' route store and chain: committed, then Notify(eEvent_ReloadRoutes),
// and reloaded once more. What a route's length costs (its replay through
// the chain, the points' conversion, the overlay and its quad tree) is done
// off the host's frames: no frame of the host's thread costs a fair part of
// what the host's own commit of the points cost it. Both are CPU times of
// the host's thread, so that load on the machine does not count.
#include <gtest/gtest.h>
#include <time.h>

#include <array>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "GenericProxy/KxGenericProxyFactoryTSI.h"
#include "GenericProxy/KxGenericRouteProxy.h"
#include "RenderEngine/Camera/KxMapCameraManager.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "foundation/Math/DM5Position.h"
#include "render/RenderScene.h"
#include "support/HostRoute.h"
#include "support/ProjectFolders.h"
#include "support/TimeLimit.h"

namespace {

constexpr size_t kPoints = 400000;

double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

struct Frames {
  double longestMs = 0.0;
  bool complete = false;
};

// Frames until the view says its scene is complete, and the longest of
// them in the host thread's CPU.
Frames UntilComplete(Kx::Tools::SceneHost& host) {
  Frames seen;
  const auto deadline = std::chrono::steady_clock::now() + Kx::Test::TimeLimit(std::chrono::seconds(60));
  IKxMapEngine::EngineState state;
  for (int frame = 0; std::chrono::steady_clock::now() < deadline; ++frame) {
    const double before = ThreadCpuMs();
    host.Frame();
    seen.longestMs = std::max(seen.longestMs, ThreadCpuMs() - before);
    if (frame > 0 && host.Engine().GetViewState(host.View(), state) && state.m_sceneComplete) {
      seen.complete = true;
      break;
    }
  }
  return seen;
}

}  // namespace

TEST(KxMapRouteHandOver, ALongRouteIsHandedOverAndReloadedOffTheHostsFrames) {
  Kx::Tools::RenderOptions options;
  options.resources = Kx::Test::SourceFolder() + "/resources";
  options.viewJson = Kx::Test::SourceFolder() + "/tools/render/demo-view.json";
  options.width = 200;
  options.height = 120;
  Kx::Tools::SceneHost host;
  std::string error;
  ASSERT_TRUE(host.Open(options, error)) << error;
  ASSERT_TRUE(UntilComplete(host).complete);
  const std::shared_ptr<KxMapCanvas> canvas = host.Canvas();

  // 400 km east of where the view looks, a point every metre, winding.
  const Kx::math::LatLonHeight at =
      Kx::math::DM5Position::toLatLonHeight(Kx::math::DM5Position(canvas->CameraManager()->GetLookAtPoint()));
  std::vector<std::array<double, 2>> route;
  for (size_t i = 0; i < kPoints; ++i) {
    const double east = static_cast<double>(i), north = 300.0 * std::sin(east / 3000.0);
    route.push_back({at.Latitude() + north / 111320.0,
                     at.Longitude() + east / (111320.0 * std::cos(at.Latitude() * M_PI / 180.0))});
  }
  const double commitStart = ThreadCpuMs();
  Kx::Test::CommitRoute(*host.Sources()->GetGenericRouteProxy(), "long", route, kPoints / 2);
  const double commitMs = ThreadCpuMs() - commitStart;

  for (const char* what : {"hand-over", "reload"}) {
    SCOPED_TRACE(what);
    host.Engine().Notify(host.View(), IKxMapEngine::eEvent_ReloadRoutes);
    const Frames frames = UntilComplete(host);
    ASSERT_TRUE(frames.complete);
    EXPECT_LT(frames.longestMs, commitMs / 3)
        << "the longest frame took " << frames.longestMs << " ms of the host's CPU; committing the " << kPoints
        << " points took " << commitMs << " ms";
    // Complete is final: the route is there, and every tile in view has its
    // part of it.
    const auto routes = canvas->GetRoutes();
    ASSERT_EQ(1u, routes.size());
    EXPECT_EQ("long", routes.front()->GetName());
    const auto inView = canvas->TilesInView();
    EXPECT_FALSE(inView.empty());
    for (const KxMapTile* tile : inView) {
      EXPECT_EQ(KxMapTile::eState_Loaded, tile->GetTileDataState(eTileDataType_Route)) << *tile;
    }
  }
}
