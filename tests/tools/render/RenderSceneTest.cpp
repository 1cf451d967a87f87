#include "render/RenderScene.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/ImageCompare.h"
#include "support/TempDir.h"

using Kx::Tools::RgbaImage;

namespace {

const std::string kSource = VELMARA_SOURCE_DIR;
const std::string kDemoView = kSource + "/tools/render/demo-view.json";

// The ground colour of the built-in view document.
void ExpectGround(const RgbaImage& image, uint32_t x, uint32_t y) {
  const uint8_t* pixel = image.At(x, y);
  const int ground[4] = {235, 230, 220, 255};
  for (int c = 0; c < 4; ++c) EXPECT_NEAR(pixel[c], ground[c], 1) << "channel " << c << " at " << x << ", " << y;
}

// Without the sky the demo view shows the ground colour; renderers that land
// add their layers to the reference.
TEST(RenderScene, TheDemoViewMatchesItsReference) {
  Kx::Tools::RenderOptions options;
  options.resources = kSource + "/resources";
  options.viewJson = kDemoView;
  options.frames = 3;
  RgbaImage image;
  std::string error;
  ASSERT_TRUE(Kx::Tools::RenderScene(options, image, error)) << error;
  ASSERT_EQ(image.width, 800u);
  ASSERT_EQ(image.height, 480u);
  ExpectGround(image, 0, 0);
  ExpectGround(image, 400, 240);
  ExpectGround(image, 799, 479);
  Kx::Test::ExpectMatchesReference(image, "demo-view.png", 2, 0.001);
}

// The synthetic town from the loopback tile server, tilted, sky off: loaded
// until every tile it asks for is drawable or missing at the server (the
// view sees past the town's edge), then drawn.
TEST(RenderScene, TheTownMatchesItsReference) {
  Kx::Tools::RenderOptions options;
  options.resources = kSource + "/resources";
  options.viewJson = kSource + "/tools/render/town-view.json";
  options.town = true;
  options.frames = 3;
  RgbaImage image;
  std::string error;
  ASSERT_TRUE(Kx::Tools::RenderScene(options, image, error)) << error;
  ASSERT_EQ(image.width, 800u);
  ASSERT_EQ(image.height, 480u);
  ExpectGround(image, 0, 0);
  Kx::Test::ExpectMatchesReference(image, "town.png", 8, 0.005);
}

TEST(RenderScene, RefusesWhatItCannotDraw) {
  Kx::Tools::RenderOptions options;
  options.resources = kSource + "/resources";
  RgbaImage image;
  std::string error;
  options.viewJson = kSource + "/no-such-view.json";
  EXPECT_FALSE(Kx::Tools::RenderScene(options, image, error));
  EXPECT_NE(error.find("no-such-view.json"), std::string::npos) << error;
  Kx::Test::TempDir dir;
  options.viewJson = dir.WriteFile("bad.json", R"({"view": {"render_order": ["nothing"]}})");
  EXPECT_FALSE(Kx::Tools::RenderScene(options, image, error));
  EXPECT_EQ(error, "no view; see the log");
}

// The command a user runs writes the PNG it names.
TEST(RenderCommand, WritesThePicture) {
  Kx::Test::TempDir dir;
  const std::string out = dir / "map.png";
  const std::string command = std::string(VELMARA_BINARY_DIR) + "/tools/render/velmara_render --frames 2 --width 120" +
                              " --height 90 --view-json " + kDemoView + " --out " + out + " > /dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  RgbaImage image;
  std::string error;
  ASSERT_TRUE(Kx::Tools::ReadRgbaPng(out, image, &error)) << error;
  EXPECT_EQ(image.width, 120u);
  EXPECT_EQ(image.height, 90u);
  ExpectGround(image, 60, 45);
  EXPECT_NE(std::system((std::string(VELMARA_BINARY_DIR) + "/tools/render/velmara_render --width 0 2>/dev/null").c_str()),
            0);
}

}  // namespace
