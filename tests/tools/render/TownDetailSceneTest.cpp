#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "RenderEngine/Builders/KxMapGroupIconBuilder.h"
#include "RenderEngine/Builders/KxMapRasterTileBuilder.h"
#include "RenderEngine/Builders/KxMapRenderData.h"
#include "RenderEngine/Builders/KxMapRouteEdgeBuilder.h"
#include "RenderEngine/Camera/KxMapCamera.h"
#include "RenderEngine/Camera/KxMapCameraManager.h"
#include "RenderEngine/Culling/KxMapCullObjectPresentation.h"
#include "RenderEngine/Culling/KxMapCullRenderInstructions.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "RenderEngine/Engine/KxMapTileCache.h"
#include "RenderEngine/Overlays/KxMapBreadcrumbTrail.h"
#include "RenderEngine/Overlays/KxMapScale.h"
#include "TownPicture.h"
#include "TownScene.h"
#include "foundation/Math/GlobalGrid.h"
#include "foundation/Math/LatLonHeight.h"
#include "render/RenderScene.h"
#include "support/ImageCompare.h"
#include "support/ProjectFolders.h"
#include "support/RecordingGlesDevice.h"
#include "support/TempDir.h"
#include "support/TimeLimit.h"
#include "support/TownFolder.h"
#include "support/TownImagery.h"
#include "support/TownManifest.h"
#include "tileserver/TileServer.h"

using Kx::Tools::RgbaImage;

namespace {

using Kx::Test::TownPicture;
using Kx::Test::TownViewWithoutIncidents;

const std::string kSource = Kx::Test::SourceFolder();
// The town's route over Larkspur Avenue with the vehicle 100 m north of the
// centre: ahead of it the route's outline "#2233aa" shows beside the
// street's traffic bands (drawn over the route's middle), behind it the
// street keeps its own colours; the vehicle's accuracy circle and range
// rings lie around it.
TEST(RenderScene, TheTownsRouteShowsAheadOfTheVehicleWithItsRings) {
  Kx::Test::TempDir dir;
  const Kx::Tools::RenderOptions options = Kx::Test::TownOptions(TownViewWithoutIncidents(dir));
  Kx::Tools::SceneHost host;
  ASSERT_TRUE(Kx::Test::OpenTown(host, options));
  ASSERT_TRUE(host.PlaceVehicleOnRoute(options.loadLimit));
  ASSERT_TRUE(host.Vehicle());
  ASSERT_TRUE(Kx::Test::FrameUntilComplete(host));
  const TownPicture town(host);
  auto expect = [&town](double east, double north, std::array<uint8_t, 3> rgb, const char* what) {
    const auto colour = town.At(east, north);
    ASSERT_TRUE(colour) << what;
    for (int c = 0; c < 3; ++c) EXPECT_NEAR((*colour)[c], rgb[c], 3) << what << ", channel " << c;
  };
  // Between the vehicle (its accuracy circle grown to full size on the way
  // there) and the point ahead (150 m north), filled by the dynamic segment.
  for (const double north : {135.0, 145.0}) {
    expect(-3.5, north, {0x55, 0x77, 0xdd}, "route inside");
    expect(3.5, north, {0x55, 0x77, 0xdd}, "route inside");
    expect(-5.0, north, {0x22, 0x33, 0xaa}, "route outline");
    expect(5.0, north, {0x22, 0x33, 0xaa}, "route outline");
  }
  // Behind the vehicle the avenue's own body and outline.
  expect(-3.5, 40, {255, 245, 159}, "street body behind the vehicle");
  expect(-5.0, 40, {173, 173, 157}, "street outline behind the vehicle");
  // The range rings' borders, "#ffa500", at 40 and 80 m.
  for (const double r : {-80.0, -40.0, 40.0, 80.0}) expect(r, 100.0, {255, 165, 0}, "range ring border");
  // The trail the vehicle left on its way there.
  EXPECT_GT(host.Canvas()->GetBreadcrumbTrail()->VertexCount(), 0u);

  // The turn arrows: the one at the corner 150 m north, where the route
  // turns east, covers the avenue in its fill "#ff9000".
  host.EnableTurnArrows();
  ASSERT_TRUE(Kx::Test::FrameUntilComplete(host));
  const TownPicture arrows(host);
  const auto corner = arrows.At(0, 140);
  ASSERT_TRUE(corner);
  EXPECT_NEAR((*corner)[0], 255, 8);
  EXPECT_NEAR((*corner)[1], 144, 24);
  EXPECT_NEAR((*corner)[2], 0, 24);
  Kx::Test::ExpectMatchesReference(arrows.Image(), "town-route.png", 8, 0.02);
}

// A label the culling admitted this frame: its projected bounds in pixels
// from the top-left corner, and its halo colour as drawn.
struct AdmittedLabel {
  std::array<std::array<double, 2>, 4> quad;
  KxMapColor halo;
};

std::vector<AdmittedLabel> AdmittedLabels(const KxMapCanvas& canvas, uint32_t width, uint32_t height) {
  std::vector<AdmittedLabel> labels;
  const auto instructions = canvas.CullRenderInstructions();
  if (!instructions) return labels;
  for (const auto* map : {&instructions->FlatLabelRenderInstructions(), &instructions->FlatPointLabelRenderInstructions()}) {
    for (const auto& entry : *map) {
      for (const KxMapLabelInstruction& label : entry.second) {
        for (const auto& tetragon : label.presentation->TetragonBounds()) {
          AdmittedLabel admitted{{}, label.haloColor.Faded(label.presentation->Transparency())};
          for (int i = 0; i < 4; ++i) {
            admitted.quad[i] = {(tetragon.corners[i][0] + 1.0) / 2.0 * width,
                                (1.0 - tetragon.corners[i][1]) / 2.0 * height};
          }
          labels.push_back(admitted);
        }
      }
    }
  }
  return labels;
}

// Whether (x, y) lies inside the convex quadrilateral or within `margin`
// pixels of it.
bool NearQuad(const std::array<std::array<double, 2>, 4>& q, double x, double y, double margin) {
  int sign = 0;
  bool inside = true;
  for (int i = 0; i < 4; ++i) {
    const auto& a = q[i];
    const auto& b = q[(i + 1) % 4];
    const double cross = (b[0] - a[0]) * (y - a[1]) - (b[1] - a[1]) * (x - a[0]);
    const int s = cross > 0 ? 1 : -1;
    if (sign == 0) sign = s;
    if (s != sign) inside = false;
  }
  if (inside) return true;
  for (int i = 0; i < 4; ++i) {
    const auto& a = q[i];
    const auto& b = q[(i + 1) % 4];
    const double dx = b[0] - a[0], dy = b[1] - a[1];
    const double t = std::clamp(((x - a[0]) * dx + (y - a[1]) * dy) / std::max(dx * dx + dy * dy, 1e-9), 0.0, 1.0);
    if (std::hypot(x - (a[0] + t * dx), y - (a[1] + t * dy)) <= margin) return true;
  }
  return false;
}

// Street names in a top-down view of the town with every other layer
// (icons and the host's annotations too) switched off: the dark text pixels all lie inside the projected bounds of
// the labels the culling admitted, and the light halo borders them.
TEST(RenderScene, TheTownsStreetNamesLieInsideTheirLabelsBounds) {
  Kx::Test::TempDir folder;
  const Kx::Tools::RenderOptions options = Kx::Test::TownOptions(folder.WriteFile("text-only.json", R"({
    "view": {"default_zoom": 3.0, "default_declination_upper_bound": -90.0, "render_order": ["text_2d"],
             "defaults": {"show_sky": false, "show_roads": false, "show_regions": false, "show_route": false,
                          "show_car": false, "show_adi": false, "show_map_scale": false, "show_3d_text": false,
                          "show_traffic_highlight": false, "show_2d_annotations": false,
                          "show_3d_annotations": false, "show_model_annotations": false,
                          "show_screen_annotations": false, "show_billboard_label_annotations": false,
                          "disable_vehicle_smoothing": true}},
    "vehicle": {"range_rings": {"enabled": false}},
    "cull": {"culls_per_second": 100000, "adds_per_second": 100000}})"));
  Kx::Tools::SceneHost host;
  ASSERT_TRUE(Kx::Test::OpenTown(host, options));
  const RgbaImage image = host.Read();
  const auto labels = AdmittedLabels(*host.Canvas(), image.width, image.height);
  ASSERT_FALSE(labels.empty());
  // The ground is the picture's most common colour.
  std::map<uint32_t, size_t> counts;
  for (uint32_t y = 0; y < image.height; ++y) {
    for (uint32_t x = 0; x < image.width; ++x) {
      const uint8_t* p = image.At(x, y);
      ++counts[uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]];
    }
  }
  const uint32_t ground = std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
                            return a.second < b.second;
                          })->first;
  // Black text ("#000000ff") blends darker than the ground. Next to its
  // glyphs a label's own halo (white "#ffffffa0" on streets, pale yellow
  // "#fff59fa0" on arterials) shows at full strength over the ground.
  auto text = [&image](uint32_t x, uint32_t y) {
    const uint8_t* p = image.At(x, y);
    return p[0] < 190 && p[1] < 185 && p[2] < 175;
  };
  auto showsHalo = [&image, ground](const KxMapColor& halo, uint32_t x, uint32_t y) {
    const uint8_t* p = image.At(x, y);
    const double a = halo.a / 255.0;
    const double colour[3] = {double(halo.r), double(halo.g), double(halo.b)};
    for (int c = 0; c < 3; ++c) {
      const double under = (ground >> (16 - 8 * c)) & 0xFF;
      if (std::abs(p[c] - (a * colour[c] + (1.0 - a) * under)) > 12.0) return false;
    }
    return true;
  };
  size_t texts = 0, outside = 0, unbordered = 0;
  std::string firstOutside, firstUnbordered;
  for (uint32_t y = 0; y < image.height; ++y) {
    for (uint32_t x = 0; x < image.width; ++x) {
      if (!text(x, y)) continue;
      ++texts;
      // The halos of the labels this pixel can belong to.
      std::vector<KxMapColor> halos;
      for (const auto& label : labels) {
        if (NearQuad(label.quad, x + 0.5, y + 0.5, 1.5)) halos.push_back(label.halo);
      }
      const uint8_t* p = image.At(x, y);
      const std::string where = " first at " + std::to_string(x) + ", " + std::to_string(y) + ": " +
                                std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2]);
      if (halos.empty() && outside++ == 0) firstOutside = where;
      bool bordered = false;
      for (int dy = -4; dy <= 4 && !bordered; ++dy) {
        for (int dx = -4; dx <= 4 && !bordered; ++dx) {
          const int nx = int(x) + dx, ny = int(y) + dy;
          if (nx < 0 || ny < 0 || nx >= int(image.width) || ny >= int(image.height)) continue;
          for (const KxMapColor& halo : halos) bordered = bordered || showsHalo(halo, nx, ny);
        }
      }
      if (!bordered && unbordered++ == 0) firstUnbordered = where;
    }
  }
  EXPECT_GT(texts, 100u);
  EXPECT_EQ(outside, 0u) << "of " << texts << " text pixels;" << firstOutside;
  EXPECT_EQ(unbordered, 0u) << "of " << texts << " text pixels;" << firstUnbordered;
  if (outside > 0 || unbordered > 0) {
    std::filesystem::create_directories(Kx::Test::TestOutputFolder());
    Kx::Tools::WriteRgbaPng(Kx::Test::TestOutputFolder() + "/street-names.png", image, nullptr);
  }
}

// The scene host's own annotations: the pin standing 60 m east and north of
// the centre, and the badge in the screen's top-right corner.
TEST(RenderScene, TheTownShowsTheHostsAnnotations) {
  const Kx::Tools::RenderOptions options = Kx::Test::TownOptions(kSource + "/tools/render/town-view.json");
  Kx::Tools::SceneHost host;
  ASSERT_TRUE(Kx::Test::OpenTown(host, options));
  const TownPicture town(host);
  const auto pin = town.At(60.0, 60.0);
  ASSERT_TRUE(pin);
  EXPECT_TRUE(Kx::Test::RectHasColour(town.Image(), 0, 0, 1, 1, std::array<uint8_t, 3>{235, 230, 220}, 1));
  for (int c = 0; c < 3; ++c) EXPECT_NEAR((*pin)[c], (std::array<int, 3>{0xd0, 0x20, 0x30})[c], 3) << c;
  EXPECT_TRUE(Kx::Test::RectHasColour(town.Image(), 800 - 40 + 4, 16 + 4, 16, 16, std::array<uint8_t, 3>{0x20, 0x50, 255}, 2));
}
// The presentation of the canvas's first group icon in play; null while it
// has none. (Groups formed before the labels were placed afresh stay culled.)
std::shared_ptr<KxMapCullObjectPresentation> FirstGroupIcon(const KxMapCanvas& canvas) {
  const auto& data = canvas.GetGroupIconRenderData();
  if (!data) return nullptr;
  for (const auto& renderData : *data) {
    if (!renderData || !renderData->HasSegments() || !renderData->GetSegments().texts) continue;
    for (const auto& text : *renderData->GetSegments().texts) {
      if (text.presentation && !text.presentation->IsCulled()) return text.presentation;
    }
  }
  return nullptr;
}

// The town zoomed out over Harbour Street, where two shops stand 8 m apart
// and the view document puts points of interest into one group: their icons
// overlap, so both give way to one group icon ("group.png", a purple disc,
// standing on the point of its first member) with the member count over its
// middle.
TEST(RenderScene, CollidingPoisShowAsOneGroupIconWithTheirCount) {
  const Kx::Tools::RenderOptions options = Kx::Test::TownOptions(kSource + "/tools/render/town-groups-view.json");
  Kx::Tools::SceneHost host;
  // Complete once the group has formed and faded in, and the shops out.
  ASSERT_TRUE(Kx::Test::OpenTown(host, options));
  const std::shared_ptr<KxMapCullObjectPresentation> group = FirstGroupIcon(*host.Canvas());
  ASSERT_TRUE(group) << "no group icon formed";
  ASSERT_GE(group->Transition(), 1.0f);
  const RgbaImage image = host.Read();

  // (longitude, latitude, height)
  const auto at = Kx::math::globalToLatLon(group->CullObjectModel()->GetPositionDM5());
  const auto pixel = host.Engine().WorldToViewport(host.View(), Kx::math::LatLonHeight(at[1], at[0], 0));
  ASSERT_TRUE(pixel);
  // The 40 px icon stands on the point, its middle 20 px above it.
  const int x = int((*pixel)[0]);
  const int row = int(image.height) - 1 - int((*pixel)[1]) - 20;
  ASSERT_TRUE(x > 20 && x + 20 < int(image.width) && row > 20 && row + 20 < int(image.height));
  EXPECT_TRUE(Kx::Test::RectHasColour(image, uint32_t(x - 13), uint32_t(row - 1), 3, 3,
                                      std::array<uint8_t, 3>{115, 51, 179}, 4));
  // The count, black "#000000" in its light outline, lies over the middle
  // and nowhere else on the disc.
  size_t inside = 0, outside = 0;
  for (int y = row - 16; y <= row + 16; ++y) {
    for (int column = x - 16; column <= x + 16; ++column) {
      const uint8_t* p = image.At(uint32_t(column), uint32_t(y));
      if (p[0] > 50 || p[1] > 50 || p[2] > 50) continue;
      ++(std::abs(column - x) <= 7 && std::abs(y - row) <= 8 ? inside : outside);
    }
  }
  EXPECT_GT(inside, 6u);
  EXPECT_EQ(outside, 0u);
  // Neither shop shows its own icon (poi.png's red) or name ("#002c9c").
  size_t shops = 0;
  for (int y = std::max(0, row - 60); y < std::min(int(image.height), row + 40); ++y) {
    for (int column = std::max(0, x - 100); column < std::min(int(image.width), x + 100); ++column) {
      const uint8_t* p = image.At(uint32_t(column), uint32_t(y));
      const bool red = p[0] > 180 && p[1] < 80 && p[2] < 80;
      const bool blue = p[0] < 60 && p[1] < 100 && p[2] > 120;
      if (red || blue) ++shops;
    }
  }
  EXPECT_EQ(shops, 0u);
  Kx::Test::ExpectMatchesReference(image, "town-groups", 8, 0.02);
}

}  // namespace
