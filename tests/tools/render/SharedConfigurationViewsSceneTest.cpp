// Two views made from one view configuration share its tile cache, as a
// host that keeps one configuration handle makes them: a main map on the
// left half of the target and a north-up 2-D overview, farther out, on the
// right. Each loads, draws and completes as it does alone.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "RenderEngine/Culling/KxMapBaseCullSystem.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "RenderEngine/Engine/KxMapEngine.h"
#include "TownScene.h"
#include "support/ImageCompare.h"
#include "support/TimeLimit.h"

namespace {

using Kx::Tools::RgbaImage;

const std::string kSource = VELMARA_SOURCE_DIR;
constexpr unsigned kWidth = 800;
constexpr unsigned kHeight = 480;
constexpr unsigned kHalf = kWidth / 2;

// The columns [x, x + width) of the image.
RgbaImage Columns(const RgbaImage& image, uint32_t x, uint32_t width) {
  RgbaImage part;
  part.width = width;
  part.height = image.height;
  for (uint32_t row = 0; row < image.height; ++row) {
    const uint8_t* from = image.At(x, row);
    part.pixels.insert(part.pixels.end(), from, from + size_t(width) * 4);
  }
  return part;
}

bool Complete(Kx::Tools::SceneHost& host, const IKxMapEngine::View* view) {
  IKxMapEngine::EngineState state;
  return host.Engine().GetViewState(view, state) && state.m_sceneComplete;
}

// Frames until every view reports its scene complete; the frames run are
// counted in `frames`.
::testing::AssertionResult FramesUntilComplete(Kx::Tools::SceneHost& host,
                                               const std::vector<const IKxMapEngine::View*>& views,
                                               unsigned& frames);

// Loads the views until complete, then places their labels afresh over the
// whole scene, so that the picture does not depend on the order in which
// tiles arrived, and frames until they are complete again.
::testing::AssertionResult LoadUntilComplete(Kx::Tools::SceneHost& host,
                                             const std::vector<const IKxMapEngine::View*>& views) {
  unsigned frames = 0;
  const ::testing::AssertionResult loaded = FramesUntilComplete(host, views, frames);
  if (!loaded) return loaded;
  for (const IKxMapEngine::View* view : views) {
    const std::shared_ptr<KxMapCanvas> canvas = dynamic_cast<KxMapEngine&>(host.Engine()).ViewIdToCanvas(view);
    if (!canvas) return ::testing::AssertionFailure() << "a view without canvas";
    canvas->CullSystem()->Reset(canvas->GetAnnotation3DLayers(), canvas->GetAnnotationModelLayers(),
                                canvas->GetAnnotationBillboardLabelLayers());
  }
  return FramesUntilComplete(host, views, frames);
}

::testing::AssertionResult FramesUntilComplete(Kx::Tools::SceneHost& host,
                                               const std::vector<const IKxMapEngine::View*>& views,
                                               unsigned& frames) {
  const auto deadline = std::chrono::steady_clock::now() + Kx::Test::TimeLimit(std::chrono::seconds(60));
  frames = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    host.Frame();
    ++frames;
    bool all = true;
    for (const IKxMapEngine::View* view : views) all = all && Complete(host, view);
    if (all) return ::testing::AssertionSuccess();
  }
  std::string incomplete;
  for (size_t i = 0; i < views.size(); ++i) {
    if (!Complete(host, views[i])) incomplete += " view " + std::to_string(i);
  }
  return ::testing::AssertionFailure() << "not complete after " << frames << " frames:" << incomplete;
}

struct Layout {
  const char* name;
  std::string viewJson;
  float mainZoom;
  float overviewZoom;
  // The share of the main map's pixels that may differ from it alone.
  double mainShare;
};

// Makes the host's view the main map, on the left half.
void LayOutMain(Kx::Tools::SceneHost& host) { host.Engine().ResizeView(host.View(), 0, 0, kHalf, kHeight); }

// Makes `view` the overview, on the right half: made on the whole target
// and then moved there, in the same steps alone and beside the main map.
void LayOutOverview(Kx::Tools::SceneHost& host, const IKxMapEngine::View* view) {
  host.Engine().ResizeView(view, kHalf, 0, kHalf, kHeight);
  host.Engine().SetRenderingMode(view, IKxMapEngine::eRenderingMode_2DNorthUp);
}

Kx::Tools::RenderOptions Options(const Layout& layout, float zoom) {
  Kx::Tools::RenderOptions options = Kx::Test::TownOptions(layout.viewJson);
  options.hostObjects = false;
  options.width = kWidth;
  options.height = kHeight;
  options.zoom = zoom;
  return options;
}

TEST(SharedConfigurationViews, EachViewDrawsAndCompletesAsAlone) {
  // Beside an overview one level out, the 2-D main map draws the traffic
  // band of the highway at its lower edge from a coarser tile the overview
  // loaded (0.96 % of its pixels); the overview itself is as alone.
  const Layout layouts[] = {
      {"3d-main", kSource + "/tools/render/town-view.json", 0.0f, 3.0f, 0.005},
      {"2d-main", kSource + "/tools/render/town-groups-view.json", 2.5f, 3.5f, 0.0125},
  };
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.name);
    RgbaImage mainAlone;
    {
      Kx::Tools::SceneHost host;
      std::string error;
      ASSERT_TRUE(host.Open(Options(layout, layout.mainZoom), error)) << error;
      LayOutMain(host);
      ASSERT_TRUE(LoadUntilComplete(host, {host.View()}));
      mainAlone = Columns(host.Read(), 0, kHalf);
    }
    RgbaImage overviewAlone;
    {
      Kx::Tools::SceneHost host;
      std::string error;
      ASSERT_TRUE(host.Open(Options(layout, layout.overviewZoom), error)) << error;
      LayOutOverview(host, host.View());
      ASSERT_TRUE(LoadUntilComplete(host, {host.View()}));
      overviewAlone = Columns(host.Read(), kHalf, kHalf);
    }

    Kx::Tools::SceneHost host;
    std::string error;
    ASSERT_TRUE(host.Open(Options(layout, layout.mainZoom), error)) << error;
    LayOutMain(host);
    const IKxMapEngine::View* overview =
        host.Engine().CreateView(host.Conf(), layout.overviewZoom, 0, 0, kWidth, kHeight, 160, 1);
    ASSERT_TRUE(overview);
    LayOutOverview(host, overview);
    ASSERT_TRUE(LoadUntilComplete(host, {host.View(), overview}));
    // Settled: 100 more frames change nothing and both stay complete.
    for (int i = 0; i < 100; ++i) host.Frame();
    EXPECT_TRUE(Complete(host, host.View()));
    EXPECT_TRUE(Complete(host, overview));
    const RgbaImage both = host.Read();
    Kx::Test::ExpectImagesMatch(Columns(both, 0, kHalf), mainAlone, std::string("shared-main-") + layout.name, 8,
                                layout.mainShare);
    Kx::Test::ExpectImagesMatch(Columns(both, kHalf, kHalf), overviewAlone,
                                std::string("shared-overview-") + layout.name, 8, 0.005);
  }
}

}  // namespace
