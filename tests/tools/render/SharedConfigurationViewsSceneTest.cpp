// Two views made from one view configuration share its tile cache, as a
// host that keeps one configuration handle makes them: a main map on the
// left half of the target and a north-up 2-D overview, farther out, on the
// right. Each loads, draws and completes as it does alone.
//
// The town's congested and closed traffic pulses in width and colour and
// scrolls its pattern, from the frame each view first draws it: two
// pictures show the same phase only when as many frames ran from that
// frame to each, which the order and times the tiles arrive in decide. The
// scenes hold that traffic still, so that the pictures compare what the
// views load and draw.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TownScene.h"
#include "support/ImageCompare.h"

namespace {

using Kx::Test::Columns;
using Kx::Test::LoadUntilComplete;
using Kx::Test::OpenStill;
using Kx::Tools::RgbaImage;

const std::string kSource = VELMARA_SOURCE_DIR;
constexpr unsigned kWidth = 800;
constexpr unsigned kHeight = 480;
constexpr unsigned kHalf = kWidth / 2;

struct Layout {
  const char* name;
  std::string viewJson;
  float mainZoom;
  float overviewZoom;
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
  const Layout layouts[] = {
      {"3d-main", kSource + "/tools/render/town-view.json", 0.0f, 3.0f},
      {"2d-main", kSource + "/tools/render/town-groups-view.json", 2.5f, 3.5f},
  };
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.name);
    RgbaImage mainAlone;
    {
      Kx::Tools::SceneHost host;
      ASSERT_TRUE(OpenStill(host, Options(layout, layout.mainZoom)));
      LayOutMain(host);
      ASSERT_TRUE(LoadUntilComplete(host, {host.View()}));
      mainAlone = Columns(host.Read(), 0, kHalf);
    }
    RgbaImage overviewAlone;
    {
      Kx::Tools::SceneHost host;
      ASSERT_TRUE(OpenStill(host, Options(layout, layout.overviewZoom)));
      LayOutOverview(host, host.View());
      ASSERT_TRUE(LoadUntilComplete(host, {host.View()}));
      overviewAlone = Columns(host.Read(), kHalf, kHalf);
    }

    Kx::Tools::SceneHost host;
    ASSERT_TRUE(OpenStill(host, Options(layout, layout.mainZoom)));
    LayOutMain(host);
    const IKxMapEngine::View* overview =
        host.Engine().CreateView(host.Conf(), layout.overviewZoom, 0, 0, kWidth, kHeight, 160, 1);
    ASSERT_TRUE(overview);
    LayOutOverview(host, overview);
    ASSERT_TRUE(LoadUntilComplete(host, {host.View(), overview}));
    // Settled: 100 more frames change no pixel and both stay complete.
    const RgbaImage complete = host.Read();
    for (int i = 0; i < 100; ++i) host.Frame();
    EXPECT_TRUE(Kx::Test::ViewComplete(host, host.View()));
    EXPECT_TRUE(Kx::Test::ViewComplete(host, overview));
    const RgbaImage both = host.Read();
    Kx::Test::ExpectImagesMatch(both, complete, std::string("shared-settled-") + layout.name, 0, 0.0);
    Kx::Test::ExpectImagesMatch(Columns(both, 0, kHalf), mainAlone, std::string("shared-main-") + layout.name, 8,
                                0.005);
    Kx::Test::ExpectImagesMatch(Columns(both, kHalf, kHalf), overviewAlone,
                                std::string("shared-overview-") + layout.name, 8, 0.005);
  }
}

}  // namespace
