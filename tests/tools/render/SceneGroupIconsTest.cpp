// The host's annotations of one super group over the synthetic town: two at
// one place give way to one group icon; when one of them goes, the other
// shows and picks on its own again, and a newcomer groups with it afresh; a
// glyph clear makes the group icon afresh.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "RenderEngine/Config/KxMapAnnotationParams.h"
#include "RenderEngine/Culling/KxMapBaseCullSystem.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "TappedIcons.h"
#include "TownScene.h"
#include "foundation/Math/LatLonHeight.h"
#include "render/RenderScene.h"
#include "support/ImageCompare.h"
#include "support/TapWatch.h"
#include "support/TempDir.h"
#include "support/TownFolder.h"
#include "support/TownManifest.h"

namespace {

using Kx::Tools::RgbaImage;
using Ids = Kx::Test::TappedIcons::Ids;

// The town tilted, its street names and incidents hidden. The host's
// annotations (in an immunity group of their own) and their group icons
// compete only with each other, not with the town's labels and incidents.
const char* const kView = R"({
  "view": {"default_zoom": 0.0,
           "defaults": {"show_sky": false, "show_2d_text": false,
                        "show_traffic_incidents": false, "show_3d_annotations": true,
                        "disable_vehicle_smoothing": true}},
  "cull": {"culls_per_second": 100000, "adds_per_second": 100000,
           "coexist": {
             "host_pins": ["billboard", "landmark", "poi_annotations", "point_labels", "shields", "street_labels",
                           "traffic_annotation", "vehicle"],
             "traffic_annotation_group": ["billboard", "landmark", "poi_annotations", "point_labels", "shields",
                                          "street_labels", "traffic_annotation", "vehicle"]}}
})";

// The annotations' icon, a green square, and the group icon's purple disc
// ("group.png").
constexpr std::array<uint8_t, 3> kGreen = {0x20, 0xb0, 0x40};
constexpr std::array<uint8_t, 3> kPurple = {115, 51, 179};
constexpr unsigned kIconSize = 32;

class SceneGroupIcons : public ::testing::Test {
 protected:
  void SetUp() override {
    Kx::Tools::RenderOptions options = Kx::Test::TownOptions(m_dir.WriteFile("groups.json", kView));
    options.hostObjects = false;
    ASSERT_TRUE(Kx::Test::OpenTown(m_host, options));
    Kx::Tools::TownManifest town;
    std::string error;
    ASSERT_TRUE(Kx::Tools::LoadTownManifest(Kx::Tools::TownFolder(), &town, &error)) << error;
    m_lat = town.centre.lat;
    m_lon = town.centre.lon;
    const auto pixel = m_host.Engine().WorldToViewport(m_host.View(), Kx::math::LatLonHeight(m_lat, m_lon, 0));
    ASSERT_TRUE(pixel);
    m_x = int((*pixel)[0]);
    const int width = int(options.width), height = int(options.height);
    m_row = height - 1 - int((*pixel)[1]);
    ASSERT_TRUE(m_x > 40 && m_x + 40 < width && m_row > 60 && m_row + 40 < height) << m_x << ", " << m_row;
    std::vector<unsigned char> green(kIconSize * kIconSize * 4, 0xff);
    for (size_t i = 0; i < green.size(); i += 4) std::copy(kGreen.begin(), kGreen.end(), green.begin() + i);
    m_icon = m_host.Engine().AddAnnotationGraphic(green.data(), kIconSize, kIconSize);
  }

  // An annotation of the test group centred on the town's centre.
  const IKxMapEngine::Annotation* Add(unsigned long long id) {
    IKxMapEngine& engine = m_host.Engine();
    KxMapAnnotationParams params =
        engine.GetDefaultAnnotationParams(m_host.View(), "traffic_annotation.test_group_annotation");
    params.SetAnnotationType(eKxMapAnnotationType_Billboard).SetAnnotationLayer(eKxMapLayer(3));
    params.SetIconWidth(kIconSize).SetIconHeight(kIconSize).SetIconX(kIconSize / 2).SetIconY(kIconSize / 2);
    params.SetLatitudeLongitude(m_lat, m_lon).SetCullImmunityGroupName("host_pins");
    return engine.CreateAnnotation(m_host.View(), params, m_icon,
                                   std::make_shared<const IKxMapEngine::Pickable>(id));
  }

  // Pixels of the colour within 30 px of the centre's pixel and of the
  // group icon's middle, 20 px above it.
  static size_t Count(const RgbaImage& image, int x, int row, const std::array<uint8_t, 3>& colour) {
    size_t count = 0;
    for (int y = row - 50; y <= row + 30; ++y) {
      for (int column = x - 30; column <= x + 30; ++column) {
        const uint8_t* p = image.At(uint32_t(column), uint32_t(y));
        bool near = true;
        for (int c = 0; c < 3; ++c) near = near && std::abs(int(p[c]) - int(colour[c])) <= 6;
        if (near) ++count;
      }
    }
    return count;
  }

  // Frames until the view is complete, in each of which a tap finds what
  // is drawn.
  ::testing::AssertionResult FrameWatchedUntilComplete() {
    unsigned frames = 0;
    const auto complete = Kx::Test::FramesUntilComplete(m_host, {m_host.View()}, frames, [this] {
      m_taps.Look(m_host.Engine(), m_host.View(), *m_host.Canvas());
    });
    if (!complete) return complete;
    return m_taps.Verdict();
  }

  // The picture once the scene is complete: the group icon or the green
  // icon, never both.
  void ExpectGroupOf(const Ids& members) {
    ASSERT_TRUE(FrameWatchedUntilComplete());
    const RgbaImage image = m_host.Read();
    EXPECT_GT(Count(image, m_x, m_row, kPurple), 200u) << "the group icon";
    EXPECT_EQ(Count(image, m_x, m_row, kGreen), 0u) << "no member on its own";
    const Kx::Test::TappedIcons picked = Kx::Test::TapIcons(m_host, m_x, m_row - 20);
    EXPECT_EQ(picked.groups, std::vector<Ids>{members});
    EXPECT_TRUE(picked.alone.empty());
  }
  void ExpectAlone(unsigned long long id) {
    ASSERT_TRUE(FrameWatchedUntilComplete());
    const RgbaImage image = m_host.Read();
    EXPECT_GT(Count(image, m_x, m_row, kGreen), 200u) << "the annotation's own icon";
    EXPECT_EQ(Count(image, m_x, m_row, kPurple), 0u) << "no group icon";
    const Kx::Test::TappedIcons picked = Kx::Test::TapIcons(m_host, m_x, m_row);
    EXPECT_EQ(picked.alone, Ids{id});
    EXPECT_TRUE(picked.groups.empty());
  }

  Kx::Test::TempDir m_dir;
  Kx::Tools::SceneHost m_host;
  double m_lat = 0.0;
  double m_lon = 0.0;
  int m_x = 0;
  int m_row = 0;  // from the top
  std::shared_ptr<IKxMapEngine::Graphic> m_icon;
  Kx::Test::TapWatch m_taps;
};

// A clear of the label glyphs (as a shortage of atlas cells makes) releases
// the group icon's text too: the group gets an icon made afresh, its text
// asked for again, and the picture is the one before.
TEST_F(SceneGroupIcons, AGlyphClearMakesTheGroupIconAfreshWithItsText) {
  ASSERT_TRUE(Add(1));
  ASSERT_TRUE(Add(2));
  ExpectGroupOf({1, 2});
  const RgbaImage before = m_host.Read();
  const auto icons = m_host.Canvas()->CullSystem()->GetGroupIconRenderData();
  ASSERT_TRUE(icons && !icons->empty());
  const std::vector<std::shared_ptr<KxMapBaseCullSystem::GroupIconRenderData>> old(icons->begin(), icons->end());

  ASSERT_TRUE(m_host.Engine().Notify(m_host.View(), IKxMapEngine::eEvent_RecoverGlyphs));
  ExpectGroupOf({1, 2});
  for (const auto& renderData : *m_host.Canvas()->CullSystem()->GetGroupIconRenderData()) {
    EXPECT_EQ(std::find(old.begin(), old.end(), renderData), old.end()) << "an icon made before the clear";
  }
  Kx::Test::ExpectImagesMatch(m_host.Read(), before, "group-icon-glyph-clear", 8, 0.001);
}

TEST_F(SceneGroupIcons, AGroupThatLosesAMemberGivesTheOtherBackAndANewcomerGroupsWithIt) {
  const IKxMapEngine::Annotation* first = Add(1);
  ASSERT_TRUE(first);
  ASSERT_TRUE(Add(2));
  ExpectGroupOf({1, 2});

  ASSERT_TRUE(m_host.Engine().RemoveAnnotation(m_host.View(), first));
  ExpectAlone(2);

  ASSERT_TRUE(Add(3));
  ExpectGroupOf({2, 3});
}

}  // namespace
