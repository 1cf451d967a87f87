// Calls on the views of one view configuration, as a host with a surface for
// each view makes them: a main map on the left half of the target and a
// widget, 2-D north up and farther out, on the right half, each drawn with
// its own frame calls (UpdateAndRenderAndBuild(view, dt)) or both with the
// all-views calls. Whatever the frame calls, the calls take effect in the
// order the host made them, a view that is not drawn holds nothing back,
// and a call on the configuration outlives the view it was made on.
// Pictures compare with pictures made in the test (a pixel differs when a
// channel is more than 8 apart; at most 0.5 % may).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "TownScene.h"
#include "support/ImageCompare.h"

namespace {

using Kx::Tools::RgbaImage;
using Kx::Tools::SceneHost;
using FrameCalls = SceneHost::FrameCalls;
using View = IKxMapEngine::View;

constexpr unsigned kWidth = 384;
constexpr unsigned kHeight = 256;
constexpr unsigned kHalf = kWidth / 2;
constexpr float kWidgetZoom = 3.0f;

const char* Name(FrameCalls calls) {
  switch (calls) {
    case FrameCalls::AllViews:
      return "all-views";
    case FrameCalls::EachView:
      return "each-view";
    case FrameCalls::EachViewBuilt:
      return "each-view-built";
  }
  return "";
}

// The town with its route, the main map and the widget made from one
// configuration, framed with `calls` until both are complete.
::testing::AssertionResult Open(SceneHost& host, FrameCalls calls, const View*& widget) {
  Kx::Tools::RenderOptions options = Kx::Test::TownOptions("");
  options.width = kWidth;
  options.height = kHeight;
  return Kx::Test::OpenMainAndOverview(host, options, kWidgetZoom, widget, calls);
}

// The main map's half of the picture.
RgbaImage MainMap(SceneHost& host) { return Kx::Test::Columns(host.Read(), 0, kHalf); }

// The main map with the aerial imagery turned on through it, drawn with the
// all-views calls.
::testing::AssertionResult MainMapWithImagery(RgbaImage& picture) {
  SceneHost host;
  const View* widget = nullptr;
  const ::testing::AssertionResult opened = Open(host, FrameCalls::AllViews, widget);
  if (!opened) return opened;
  host.Engine().EnableRasterType(host.View(), IKxMapEngine::eRasterEnable_Aerial);
  const ::testing::AssertionResult loaded = Kx::Test::LoadUntilComplete(host, {host.View(), widget});
  if (!loaded) return loaded;
  picture = MainMap(host);
  return ::testing::AssertionSuccess();
}

// A call on the widget, then one on the main map that undoes it for the
// configuration: the host's last call holds on both views, as before the
// first. The docs' own example among them.
TEST(SharedConfigurationCalls, CallsOnBothViewsTakeEffectInTheOrderTheHostMadeThem) {
  const struct {
    const char* name;
    std::function<void(IKxMapEngine&, const View* main)> before;  // the state both views settle in first
    std::function<void(IKxMapEngine&, const View* main, const View* widget)> calls;
  } rows[] = {
      {"imagery", nullptr,
       [](IKxMapEngine& engine, const View* main, const View* widget) {
         engine.EnableRasterType(widget, IKxMapEngine::eRasterEnable_Aerial);
         engine.EnableRasterType(main, IKxMapEngine::eRasterEnable_None);
       }},
      {"routes", [](IKxMapEngine& engine, const View* main) { engine.DisableAllRoutes(main); },
       [](IKxMapEngine& engine, const View* main, const View* widget) {
         engine.EnableAllRoutes(widget);
         engine.DisableAllRoutes(main);
       }},
  };
  for (const auto& row : rows) {
    for (FrameCalls calls : {FrameCalls::AllViews, FrameCalls::EachView}) {
      const std::string name = std::string("host-order-") + row.name + "-" + Name(calls);
      SCOPED_TRACE(name);
      SceneHost host;
      const View* widget = nullptr;
      ASSERT_TRUE(Open(host, calls, widget));
      if (row.before) {
        row.before(host.Engine(), host.View());
        ASSERT_TRUE(Kx::Test::LoadUntilComplete(host, {host.View(), widget}));
      }
      const RgbaImage expected = host.Read();
      row.calls(host.Engine(), host.View(), widget);
      ASSERT_TRUE(Kx::Test::LoadUntilComplete(host, {host.View(), widget}));
      Kx::Test::ExpectImagesMatch(host.Read(), expected, name, 8, 0.005);
    }
  }
}

// Imagery turned on in the widget, which is then not drawn (drawn once a
// second, or hidden): the main map, drawn alone, shows it before it says
// complete, and the widget, whose picture lacks it, does not say complete.
// When the widget's frames come, the main map does not change.
TEST(SharedConfigurationCalls, AViewThatIsNotDrawnHoldsNothingBack) {
  RgbaImage imagery;
  ASSERT_TRUE(MainMapWithImagery(imagery));
  for (FrameCalls calls : {FrameCalls::EachView, FrameCalls::EachViewBuilt}) {
    const std::string name = std::string("not-drawn-") + Name(calls);
    SCOPED_TRACE(name);
    SceneHost host;
    const View* widget = nullptr;
    ASSERT_TRUE(Open(host, calls, widget));
    host.Engine().EnableRasterType(widget, IKxMapEngine::eRasterEnable_Aerial);
    host.UseFrameCalls(calls, {host.View()});
    ASSERT_TRUE(Kx::Test::LoadUntilComplete(host, {host.View()}));
    EXPECT_FALSE(Kx::Test::ViewComplete(host, widget));
    const RgbaImage alone = MainMap(host);
    Kx::Test::ExpectImagesMatch(alone, imagery, name, 8, 0.005);

    host.UseFrameCalls(calls, {host.View(), widget});
    ASSERT_TRUE(Kx::Test::LoadUntilComplete(host, {host.View(), widget}));
    Kx::Test::ExpectImagesMatch(MainMap(host), alone, name + "-widget-drawn", 8, 0.005);
  }
}

// Imagery turned on in the widget, which the user then closes before the
// next frame: the main map shows it.
TEST(SharedConfigurationCalls, ACallOnTheConfigurationOutlivesTheViewItWasMadeOn) {
  RgbaImage imagery;
  ASSERT_TRUE(MainMapWithImagery(imagery));
  for (FrameCalls calls : {FrameCalls::AllViews, FrameCalls::EachView}) {
    const std::string name = std::string("deleted-widget-") + Name(calls);
    SCOPED_TRACE(name);
    SceneHost host;
    const View* widget = nullptr;
    ASSERT_TRUE(Open(host, calls, widget));
    host.Engine().EnableRasterType(widget, IKxMapEngine::eRasterEnable_Aerial);
    ASSERT_TRUE(host.Engine().DeleteView(widget));
    host.UseFrameCalls(calls, {host.View()});
    ASSERT_TRUE(Kx::Test::LoadUntilComplete(host, {host.View()}));
    Kx::Test::ExpectImagesMatch(MainMap(host), imagery, name, 8, 0.005);
  }
}

}  // namespace
