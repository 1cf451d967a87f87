#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapDefaultViewConf.h"
#include "RenderEngine/Config/KxMapEdgeParams.h"

namespace {

const uint32_t kOwn = 0xFFFFFFFF;

class EdgeParams : public ::testing::Test {
 protected:
  void SetUp() override { conf = std::make_shared<KxMapConf>(configs_default_view_json); }
  void Merge(const std::string& text) { conf->ExtendFromJSON(std::vector<char>(text.begin(), text.end())); }

  std::shared_ptr<KxMapConf> conf;
};

// Every accessor at levels 0 to 17, as text, to compare whole objects.
std::vector<std::string> Dump(const KxMapEdgeParams& p, bool withWidth1 = true) {
  std::vector<std::string> lines;
  for (uint32_t z = 0; z <= 17; ++z) {
    std::ostringstream os;
    os << z << " " << p.Outlined(z) << p.Textured(z) << " " << p.DrawGroup1(z) << " " << p.Color1(z) << " "
       << p.Texture1(z) << " " << (withWidth1 ? p.Width1(z) : -1) << " | " << p.DrawGroup2(z) << " " << p.Color2(z) << " "
       << p.Texture2(z) << " " << p.Width2(z) << " | " << p.TrafficShift(z) << " " << p.TrafficWidth(z) << " "
       << p.TrafficEnabled(z) << " " << p.TrafficTexture(z) << " " << p.TrafficConnected(z) << " "
       << p.OnLengthFactor(z) << " " << p.OffLengthFactor(z) << " | " << p.TextureWidth(z) << " "
       << p.TextureHeight(z) << " " << p.TextureStretchFactor(z) << " | " << p.AnimationEnabled(z)
       << p.AnimationTextured(z) << " " << p.AnimationTextureWidth(z) << " " << p.AnimationTextureHeight(z) << " "
       << p.AnimationTextureStretchFactor(z) << " " << p.AnimatedTrafficWidth(z);
    lines.push_back(os.str());
  }
  return lines;
}

TEST_F(EdgeParams, HighwayOwnListsAndDefaultFallbacks) {
  KxMapEdgeParams highway(conf, "edge.highway", 4);
  const double width1[] = {6.4, 5.7, 4.7, 3.4, 2.7, 2.0, 1.5, 1.5, 1.1, 0.9, 0.7, 0.7, 0.7, 0.0, 0.0, 0.0, 0.0};
  for (uint32_t z = 0; z < 17; ++z) {
    EXPECT_TRUE(highway.Outlined(z));
    EXPECT_FALSE(highway.Textured(z));
    EXPECT_TRUE(highway.TrafficEnabled(z));
    EXPECT_EQ(highway.Width1(z), width1[z]);
  }
  EXPECT_EQ(highway.Width1(kOwn), 2.7);
  EXPECT_EQ(highway.Width1(40), 2.7);
  EXPECT_EQ(highway.Width2(10), 1.7);
  EXPECT_EQ(highway.TrafficShift(0), 1.6);
  EXPECT_EQ(highway.TrafficWidth(0), 2.88);
  EXPECT_EQ(highway.DrawGroup1(0), "edge9");
  EXPECT_EQ(highway.DrawGroup2(16), "edge8");
  EXPECT_EQ(highway.Color1(3), KxMapColor(0xdf, 0xa8, 0x00, 0xff));
  EXPECT_EQ(highway.Texture2(3), "RoadTexture.png");
  EXPECT_EQ(highway.TrafficTexture(3), "TrafficTexture.png");
  EXPECT_FALSE(highway.TrafficConnected(3));
  EXPECT_EQ(highway.OnLengthFactor(3), 3.0);
  EXPECT_EQ(highway.OffLengthFactor(3), 2.0);
  // Animation lists are read: its own animated band, the default's texture.
  EXPECT_TRUE(highway.AnimationEnabled(9));
  EXPECT_TRUE(highway.AnimationTextured(9));
  EXPECT_EQ(highway.AnimatedTrafficWidth(0), 5.76);
  EXPECT_EQ(highway.AnimatedTrafficWidth(12), 0.63);
  EXPECT_EQ(highway.AnimationTextureWidth(7), 32);
  EXPECT_EQ(highway.AnimationTextureHeight(7), 32);
  EXPECT_EQ(highway.AnimationTextureStretchFactor(7), 1.0);
  // Not textured: the texture tiling was never read and gives 0.0.
  EXPECT_EQ(highway.TextureWidth(0), 0.0);
}

TEST_F(EdgeParams, StreetRailAndUnknownStyles) {
  KxMapEdgeParams street(conf, "edge.street", 0);
  EXPECT_TRUE(street.TrafficEnabled(5));
  EXPECT_FALSE(street.TrafficEnabled(6));
  EXPECT_FALSE(street.TrafficEnabled(16));
  EXPECT_FALSE(street.AnimationTextured(0));
  // The default style holds an animated band, but street's animation lists are not read.
  EXPECT_EQ(street.AnimatedTrafficWidth(0), 0.0);
  EXPECT_GT(street.Width1(0), street.Width1(8));

  KxMapEdgeParams rail(conf, "edge.rail", 2);
  EXPECT_TRUE(rail.Textured(11));
  EXPECT_EQ(rail.TextureWidth(0), 32);
  EXPECT_EQ(rail.TextureHeight(16), 32);
  EXPECT_EQ(rail.TextureStretchFactor(kOwn), 2.0);
  EXPECT_EQ(rail.Texture1(14), "RailRoadTexture.png");

  // A style the document lacks takes every field from "edge.default".
  EXPECT_EQ(Dump(KxMapEdgeParams(conf, "edge.nosuch", 5)), Dump(KxMapEdgeParams(conf, "edge.default", 5)));
}

TEST_F(EdgeParams, CopiesShareTheirLists) {
  KxMapEdgeParams highway(conf, "edge.highway", 5);
  KxMapEdgeParams copy = highway;
  copy.SetZoomLevel(9);
  EXPECT_EQ(&copy.Color1(0), &highway.Color1(0));
  EXPECT_EQ(&copy.DrawGroup1(0), &highway.DrawGroup1(0));
  EXPECT_EQ(copy.Width1(kOwn), 0.9);
  EXPECT_EQ(highway.Width1(kOwn), 2.0);
}

// A host document over one list changes exactly that list for objects built
// afterwards; objects built before keep what they read.
TEST_F(EdgeParams, MergedOverrideReachesOnlyLaterObjects) {
  const KxMapEdgeParams before(conf, "edge.highway", 3);
  const KxMapEdgeParams arterialBefore(conf, "edge.arterial", 3);
  const std::vector<std::string> dumped = Dump(before);
  const KxMapEdgeParams copyBefore = before;

  Merge(R"({"edge": {"highway": {"width1": [9, 8, 7]}}})");
  const KxMapEdgeParams after(conf, "edge.highway", 3);

  EXPECT_EQ(Dump(before), dumped);
  EXPECT_EQ(Dump(copyBefore), dumped);
  EXPECT_EQ(before.Width1(0), 6.4);
  EXPECT_EQ(after.Width1(0), 9);
  EXPECT_EQ(after.Width1(2), 7);
  EXPECT_EQ(after.Width1(3), 7);  // own level past the three entries: the last
  EXPECT_EQ(Dump(after, false), Dump(before, false));
  EXPECT_EQ(Dump(KxMapEdgeParams(conf, "edge.arterial", 3)), Dump(arterialBefore));
}

// A colour list of only empty texts, or a list whose count names missing
// elements, leaves nothing to index: accessors give the default entry.
TEST_F(EdgeParams, EmptyListsFromHostDocuments) {
  Merge(R"({"edge": {"highway": {"color1": "", "color2": ["", ""], "width2": [1, 2]}}})");
  conf->KxMapRemoveParam("edge.highway.width2.0");
  KxMapEdgeParams highway(conf, "edge.highway", 6);
  for (uint32_t z : {0u, 6u, 16u, 40u, kOwn}) {
    EXPECT_EQ(highway.Color1(z), KxMapColor(0, 0, 0, 255));
    EXPECT_EQ(highway.Color2(z), KxMapColor(0, 0, 0, 255));
    EXPECT_EQ(highway.Width2(z), 0.0);
  }
}

}  // namespace
