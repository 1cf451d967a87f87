/*
 * Checks how polygon areas and traffic levels read colours and textures from a view configuration.
 * Each test builds a configuration from the built-in document or a small inline one, then
 * constructs parameter objects directly from a style key; polygons also take a zoom level, which
 * picks entries from lists. Further JSON is merged before the object that should see it is
 * constructed.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapDefaultViewConf.h"
#include "RenderEngine/Config/KxMapPolygonParams.h"
#include "RenderEngine/Config/KxMapTrafficParams.h"

namespace {

// As a requested level this leaves the choice to the object's own level, because the smallest of
// request, own level and last index wins. With own level 2 and two entries, the index is 1.
const uint32_t kOwn = 0xFFFFFFFF;

std::vector<unsigned> Components(const KxMapPolygonParams& p) {
  return {p.GetColorRed(), p.GetColorGreen(), p.GetColorBlue(), p.GetColorAlpha()};
}

void Merge(KxMapConf& conf, const std::string& text) {
  conf.ExtendFromJSON(std::vector<char>(text.begin(), text.end()));
}

TEST(KxMapPolygonParams, DefaultDocumentAreas) {
  auto conf = std::make_shared<KxMapConf>(configs_default_view_json);
  KxMapPolygonParams water(conf, "polygon.water", 12);
  EXPECT_EQ(Components(water), std::vector<unsigned>({0x8f, 0xb2, 0xe0, 0xff}));
  for (uint32_t z : {0u, 12u, 16u, kOwn}) EXPECT_FALSE(water.Textured(z));
  // Texture lists are not read for an untextured area.
  EXPECT_EQ(water.Texture1(kOwn), "");
  EXPECT_EQ(water.TextureWidth(kOwn), 0.0);

  Merge(*conf, R"({"polygon": {"park": {"textured": [false, true], "color": ["#000000ff", "#010203ff", "#040506ff"]}}})");
  KxMapPolygonParams park(conf, "polygon.park", 2);
  EXPECT_EQ(Components(park), std::vector<unsigned>({4, 5, 6, 255}));  // the colour of its own level
  EXPECT_FALSE(park.Textured(0));
  EXPECT_TRUE(park.Textured(1));
  EXPECT_TRUE(park.Textured(kOwn));  // level 2 is past the list: the last entry
  // One true entry in "textured" is enough for the texture fields to be read, unlike for water
  // above.
  EXPECT_EQ(park.Texture1(9), "PolygonTexture.png");
  EXPECT_EQ(park.TextureWidth(9), 64);
  EXPECT_EQ(park.TextureHeight(9), 64);
  EXPECT_EQ(park.TextureStretchFactor(9), 1.0);
  park.SetColor(1, 2, 3, 4);
  EXPECT_EQ(Components(park), std::vector<unsigned>({1, 2, 3, 4}));
}

TEST(KxMapPolygonParams, ColourFoundNowhereOrEmpty) {
  // Three cases: no colour anywhere, an empty text, and a colour name found only in the group's
  // default. The first two keep the initial grey 124.
  auto conf = std::make_shared<KxMapConf>(R"({"polygon": {"blank": {"color": ""}}, "area": {"default": {"color": "red"}}})");
  EXPECT_EQ(Components(KxMapPolygonParams(conf, "polygon.water", 0)), std::vector<unsigned>({124, 124, 124, 255}));
  EXPECT_EQ(Components(KxMapPolygonParams(conf, "polygon.blank", 0)), std::vector<unsigned>({124, 124, 124, 255}));
  EXPECT_EQ(Components(KxMapPolygonParams(conf, "area.x", 0)), std::vector<unsigned>({255, 0, 0, 255}));
}

TEST(KxMapTrafficParams, LevelsOfTheDefaultDocument) {
  auto conf = std::make_shared<KxMapConf>(configs_default_view_json);
  KxMapTrafficParams congested(conf, "traffic.CONGESTED");
  EXPECT_EQ(congested.Color(), KxMapColor(255, 0, 0, 0xc8));
  EXPECT_EQ(congested.AnimationTexture(), "traffic_red.png");
  EXPECT_EQ(congested.GetZoomLevel(), 0u);
  EXPECT_EQ(KxMapTrafficParams(conf, "traffic.FREE_FLOW").AnimationTexture(), "");
  // No "traffic.default": a level without fields keeps the class defaults.
  KxMapTrafficParams missing(conf, "traffic.NOSUCH");
  EXPECT_EQ(missing.Color(), KxMapColor(0, 0, 0, 255));
  EXPECT_EQ(missing.AnimationTexture(), "");
}

TEST(KxMapTrafficParams, ColourArrayGivesItsFirstEntry) {
  // Traffic styles take no zoom level and stay at 0, hence entry 0: "#01020304" splits into red 1,
  // green 2, blue 3, alpha 4.
  auto conf = std::make_shared<KxMapConf>(R"({"traffic": {"X": {"color1": ["#01020304", "#05060708"]}}})");
  EXPECT_EQ(KxMapTrafficParams(conf, "traffic.X").Color(), KxMapColor(1, 2, 3, 4));
}

}  // namespace
