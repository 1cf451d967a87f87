// Host icons of one super group on a map that pans: whatever of them is on
// screen shows, alone or as a group standing where it can be seen, and the
// view settles on what a fresh engine given the same state draws.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "RenderEngine/Builders/KxMapGroupIconBuilder.h"
#include "RenderEngine/Builders/KxMapRenderData.h"
#include "RenderEngine/Config/KxMapAnnotationParams.h"
#include "RenderEngine/Culling/KxMapCullObjectPresentation.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "TappedIcons.h"
#include "TownScene.h"
#include "foundation/Math/LatLonHeight.h"
#include "render/RenderScene.h"
#include "support/EmptyTiles.h"
#include "support/ImageCompare.h"
#include "support/TapWatch.h"
#include "support/TempDir.h"
#include "support/TimeLimit.h"

namespace {

using Kx::Tools::RgbaImage;
using Ids = Kx::Test::TappedIcons::Ids;

constexpr unsigned kWidth = Kx::Test::EmptyTiles::kWidth;
constexpr unsigned kHeight = Kx::Test::EmptyTiles::kHeight;
constexpr unsigned kIconSize = 160;
// The icons' centres when the pan begins (pixels from the left, all on the
// row kRow from the top), 150 px apart, so neighbours overlap by 10 px.
constexpr int kFirstX = 100;
constexpr int kSpacing = 150;
constexpr int kRow = 160;
// The pan east at 30 px/s until the first icon's centre is 110 px beyond
// the west edge.
constexpr int kPanPixels = kFirstX + 110;
constexpr double kPixelsPerSecond = 30.0;
constexpr float kDt = 1.0f / 60;

// Built-in cull rates: the view tests a candidate or two a frame, as an
// app's does.
const char* const kView = R"({
  "view": {"default_zoom": 3.0, "default_declination_upper_bound": -90.0,
           "defaults": {"show_sky": false, "show_3d_annotations": true, "disable_vehicle_smoothing": true}}
})";

class GroupIconPanScene : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(m_tiles.Start()); }

  Kx::Tools::RenderOptions Options() {
    Kx::Tools::RenderOptions options = m_tiles.Options(m_dir.WriteFile("pan.json", kView));
    options.loadLimit = Kx::Test::TimeLimit(std::chrono::seconds(30));
    return options;
  }

  // Opens a scene 2-D north up, looking at (lat, lon) with no camera flight.
  ::testing::AssertionResult Open(Kx::Tools::SceneHost& host, double lat, double lon) {
    std::string error;
    if (!host.Open(Options(), error)) return ::testing::AssertionFailure() << error;
    IKxMapEngine& engine = host.Engine();
    engine.SetRenderingMode(host.View(), IKxMapEngine::eRenderingMode_2DNorthUp);
    engine.SetTransitionTime(host.View(), 0);
    engine.LookAt(host.View(), lat, lon, 0);
    return Kx::Test::FrameUntilComplete(host);
  }

  // The three icons A, B, C (ids 1, 2, 3), made in that order so that A
  // ranks first, at the pixels of the pan's start.
  ::testing::AssertionResult AddIcons(Kx::Tools::SceneHost& host) {
    IKxMapEngine& engine = host.Engine();
    std::vector<unsigned char> pixels(kIconSize * kIconSize * 4, 0xff);
    for (size_t i = 0; i < pixels.size(); i += 4) pixels[i + 1] = 0x80;
    m_icon = engine.AddAnnotationGraphic(pixels.data(), kIconSize, kIconSize);
    for (unsigned id = 1; id <= 3; ++id) {
      KxMapAnnotationParams params =
          engine.GetDefaultAnnotationParams(host.View(), "traffic_annotation.test_group_annotation");
      params.SetAnnotationType(eKxMapAnnotationType_Sprite).SetAnnotationLayer(eKxMapLayer(3));
      params.SetIconWidth(kIconSize).SetIconHeight(kIconSize).SetIconX(kIconSize / 2).SetIconY(kIconSize / 2);
      params.SetLatitudeLongitude(m_places[id - 1].Latitude(), m_places[id - 1].Longitude());
      if (!engine.CreateAnnotation(host.View(), params, m_icon, std::make_shared<const IKxMapEngine::Pickable>(id)))
        return ::testing::AssertionFailure() << "icon " << id << " refused";
    }
    return ::testing::AssertionSuccess();
  }

  // Where the look-at point is after `pixels` of the pan.
  double LonAfter(double pixels) const { return m_lon + pixels * m_lonPerPixel; }

  // Pans by `pixels` (east when positive) at 30 px/s, a frame of 1/60 s at a
  // time, then stands still for `still` frames; every frame's taps find
  // what it draws.
  ::testing::AssertionResult Pan(Kx::Tools::SceneHost& host, double from, double pixels, int still = 0) {
    const int frames = int(std::fabs(pixels) / kPixelsPerSecond / kDt + 0.5);
    Kx::Test::TapWatch watch;
    for (int frame = 1; frame <= frames + still; ++frame) {
      if (frame <= frames) host.Engine().LookAt(host.View(), m_lat, LonAfter(from + pixels * frame / frames), 0);
      host.Frame(kDt);
      watch.Look(host.Engine(), host.View(), *host.Canvas());
    }
    return watch.Verdict();
  }

  // The icons shown now: those a tap at their centre finds alone, and the
  // members of the group icons drawn, found by a tap at each icon's middle.
  static Ids Shown(Kx::Tools::SceneHost& host, const std::vector<int>& centres) {
    Ids shown;
    for (const int x : centres) {
      const Ids alone = Kx::Test::TapIcons(host, x, kRow, 0.0f).alone;
      shown.insert(alone.begin(), alone.end());
    }
    for (const auto& renderData : *host.Canvas()->GetGroupIconRenderData()) {
      for (const auto& text : *renderData->GetSegments().texts) {
        const auto& group = *text.presentation;
        if (!group.IsVisible() || group.IsCulled() || group.RectBounds().empty()) continue;
        const auto& middle = group.RectBounds().front().center;
        const auto tapped = Kx::Test::TapIcons(host, int((middle[0] + 1) * 0.5f * kWidth),
                                               int((1 - middle[1]) * 0.5f * kHeight), 0.0f);
        for (const Ids& members : tapped.groups) shown.insert(members.begin(), members.end());
      }
    }
    return shown;
  }

  // The start's look-at point and the icons' places, from the first scene.
  ::testing::AssertionResult Measure(Kx::Tools::SceneHost& host) {
    const Kx::Tools::RenderOptions options = Options();
    m_lat = *options.latitude;
    m_lon = *options.longitude;
    IKxMapEngine& engine = host.Engine();
    const auto west = engine.GetLatLon(host.View(), kWidth / 2 - 100, kRow);
    const auto east = engine.GetLatLon(host.View(), kWidth / 2 + 100, kRow);
    if (!west || !east) return ::testing::AssertionFailure() << "no ground under the view";
    m_lonPerPixel = (east->Longitude() - west->Longitude()) / 200.0;
    for (int i = 0; i < 3; ++i) {
      const auto place = engine.GetLatLon(host.View(), unsigned(kFirstX + kSpacing * i), kRow);
      if (!place) return ::testing::AssertionFailure() << "no ground under icon " << i + 1;
      m_places[i] = *place;
    }
    return ::testing::AssertionSuccess();
  }

  Kx::Test::TempDir m_dir;
  Kx::Test::EmptyTiles m_tiles;
  std::shared_ptr<IKxMapEngine::Graphic> m_icon;
  double m_lat = 0.0;
  double m_lon = 0.0;
  double m_lonPerPixel = 0.0;
  Kx::math::LatLonHeight m_places[3];
};

// The group icon forms on A, which ranks first. Panned east until A is off
// screen, B and C stay on it, overlapping: a tap on B finds it (alone or in
// a group), and the view draws what a fresh engine there draws. Panned back,
// it draws what it drew before.
TEST_F(GroupIconPanScene, IconsOnScreenShowOnceTheMemberTheirGroupStoodOnHasPannedOff) {
  // Fresh engines first: one GL context is current at a time.
  RgbaImage start, east;
  {
    Kx::Tools::SceneHost host;
    ASSERT_TRUE(Open(host, *Options().latitude, *Options().longitude));
    ASSERT_TRUE(Measure(host));
    ASSERT_TRUE(AddIcons(host));
    ASSERT_TRUE(Kx::Test::FrameUntilComplete(host));
    start = host.Read();
  }
  {
    Kx::Tools::SceneHost host;
    ASSERT_TRUE(Open(host, m_lat, LonAfter(kPanPixels)));
    ASSERT_TRUE(AddIcons(host));
    ASSERT_TRUE(Kx::Test::FrameUntilComplete(host));
    east = host.Read();
  }

  Kx::Tools::SceneHost host;
  ASSERT_TRUE(Open(host, m_lat, m_lon));
  ASSERT_TRUE(AddIcons(host));
  ASSERT_TRUE(Kx::Test::FrameUntilComplete(host));
  EXPECT_EQ(Kx::Test::TapIcons(host, kFirstX, kRow).groups, std::vector<Ids>{Ids({1, 2})}) << "the group stands on A";

  EXPECT_TRUE(Pan(host, 0, kPanPixels));
  ASSERT_TRUE(Kx::Test::FrameUntilComplete(host));
  const int bX = kFirstX + kSpacing - kPanPixels;
  EXPECT_TRUE(Kx::Test::TapIcons(host, bX, kRow).Finds(2)) << "B, on screen at " << bX << " px, shows";
  Kx::Test::ExpectImagesMatch(host.Read(), east, "group-pan-east", 8, 0.001);

  EXPECT_TRUE(Pan(host, kPanPixels, -kPanPixels));
  ASSERT_TRUE(Kx::Test::FrameUntilComplete(host));
  EXPECT_EQ(Kx::Test::TapIcons(host, kFirstX, kRow).groups, std::vector<Ids>{Ids({1, 2})}) << "the group stands on A again";
  Kx::Test::ExpectImagesMatch(host.Read(), start, "group-pan-back", 8, 0.001);
}

}  // namespace

// The pan as filed and nearer: A's centre ends 110 or 90 px beyond
// the west edge, where its box may still reach the screen or the margin
// the placement keeps around it. Ten seconds still, B and C, whose centres
// are on screen, show, alone or in a group icon drawn, however much of
// B's box lies beyond the edge.
TEST_F(GroupIconPanScene, AnIconWhoseCentreIsOnScreenShowsHoweverMuchOfItsBoxIsBeyondTheEdge) {
  for (const int beyond : {110, 90}) {
    SCOPED_TRACE("A's centre " + std::to_string(beyond) + " px beyond the west edge");
    Kx::Tools::SceneHost host;
    ASSERT_TRUE(Open(host, *Options().latitude, *Options().longitude));
    ASSERT_TRUE(Measure(host));
    ASSERT_TRUE(AddIcons(host));
    ASSERT_TRUE(Kx::Test::FrameUntilComplete(host));
    const int pan = kFirstX + beyond;
    EXPECT_TRUE(Pan(host, 0, pan, 600));
    const int bX = kFirstX + kSpacing - pan, cX = bX + kSpacing;
    const Ids shown = Shown(host, {bX, cX});
    EXPECT_TRUE(shown.count(2)) << "B, its centre at (" << bX << ", " << kRow << ")";
    EXPECT_TRUE(shown.count(3)) << "C, its centre at (" << cX << ", " << kRow << ")";
  }
}
