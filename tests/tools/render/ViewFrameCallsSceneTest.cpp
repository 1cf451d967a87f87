// A host that draws each view with the frame calls of one view, as a host
// with a surface for each view does (the Java binding offers them for it):
// the town loads, completes and draws as with the all-views calls, also
// after the GL context was lost, and with two views side by side whose
// frames the loss falls between. Pictures compare with a fresh engine driven
// by the all-views calls (a pixel differs when a channel is more than 8
// apart; at most 0.5 % may).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TownScene.h"
#include "support/ImageCompare.h"

namespace {

using Kx::Tools::RgbaImage;
using Kx::Tools::SceneHost;
using FrameCalls = SceneHost::FrameCalls;

constexpr unsigned kWidth = 320;
constexpr unsigned kHeight = 240;

Kx::Tools::RenderOptions Town() {
  Kx::Tools::RenderOptions options = Kx::Test::TownOptions("");
  options.width = kWidth;
  options.height = kHeight;
  return options;
}

const char* Name(FrameCalls calls) {
  switch (calls) {
    case FrameCalls::AllViews:
      return "all views";
    case FrameCalls::EachView:
      return "UpdateAndRenderAndBuild(view)";
    case FrameCalls::EachViewBuilt:
      return "Build(view) + UpdateAndRender(view)";
  }
  return "";
}

// The town on the whole target, its traffic held still, framed with the
// calls, loaded until complete.
::testing::AssertionResult OpenOneView(SceneHost& host, FrameCalls calls) {
  const ::testing::AssertionResult opened = Kx::Test::OpenStill(host, Town());
  if (!opened) return opened;
  host.UseFrameCalls(calls);
  return Kx::Test::LoadUntilComplete(host, {host.View()});
}

TEST(ViewFrameCalls, EachFormLoadsAndCompletesTheTownAsTheAllViewsCalls) {
  SceneHost fresh;
  ASSERT_TRUE(OpenOneView(fresh, FrameCalls::AllViews));
  const RgbaImage expected = fresh.Read();
  for (FrameCalls calls : {FrameCalls::EachView, FrameCalls::EachViewBuilt}) {
    SCOPED_TRACE(Name(calls));
    SceneHost host;
    ASSERT_TRUE(OpenOneView(host, calls));
    Kx::Test::ExpectImagesMatch(host.Read(), expected, std::string("view-frames-") + Name(calls), 8, 0.005);
  }
}

// The surface lost while the host draws view by view: the map comes back in
// the new context and completes only then.
TEST(ViewFrameCalls, TheMapComesBackAfterALostContext) {
  SceneHost host;
  ASSERT_TRUE(OpenOneView(host, FrameCalls::EachView));
  const RgbaImage before = host.Read();
  host.DropContext();
  host.Frame();
  std::string error;
  ASSERT_TRUE(host.MakeContext(error)) << error;
  host.Frame();
  EXPECT_FALSE(Kx::Test::ViewComplete(host, host.View())) << "complete at the new context's first frame";
  ASSERT_TRUE(Kx::Test::LoadUntilComplete(host, {host.View()}));
  Kx::Test::ExpectImagesMatch(host.Read(), before, "view-frames-context-again", 8, 0.005);
}

// Two views side by side, each drawn with its own calls, the context lost
// after the first view's frame and made again before the second's.
TEST(ViewFrameCalls, TwoViewsGetTheirMapsBackWhenTheContextGoesBetweenTheirFrames) {
  SceneHost fresh;
  const IKxMapEngine::View* freshSecond = nullptr;
  ASSERT_TRUE(Kx::Test::OpenMainAndOverview(fresh, Town(), 3.0f, freshSecond));
  const RgbaImage expected = fresh.Read();

  SceneHost host;
  const IKxMapEngine::View* second = nullptr;
  ASSERT_TRUE(Kx::Test::OpenMainAndOverview(host, Town(), 3.0f, second, FrameCalls::EachView));
  Kx::Test::ExpectImagesMatch(host.Read(), expected, "view-frames-two-views", 8, 0.005);
  host.Engine().UpdateAndRenderAndBuild(host.View(), 1.0f / 30);
  host.DropContext();
  std::string error;
  ASSERT_TRUE(host.MakeContext(error)) << error;
  host.Engine().UpdateAndRenderAndBuild(second, 1.0f / 30);
  ASSERT_TRUE(Kx::Test::LoadUntilComplete(host, {host.View(), second}));
  Kx::Test::ExpectImagesMatch(host.Read(), expected, "view-frames-two-views-context-again", 8, 0.005);
}

}  // namespace
