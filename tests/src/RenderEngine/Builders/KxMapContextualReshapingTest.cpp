// Runs of joining Arabic letters: which characters join, and how a placed
// run is re-laid as one straight, gap-free chain; with box glyphs of chosen
// advances and with real glyphs of Noto Sans Arabic along a curved road.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "GenericProxy/Fonts/KxFreeTypeGlyphProxy.h"
#include "RenderEngine/Builders/ContextualFinder.h"
#include "RenderEngine/Builders/KxMapFlatFeatureLabelBuilder.h"
#include "RenderEngine/Builders/KxMapFlatLabelBuildData.h"
#include "RenderEngine/Builders/KxMapFlatLabelBuilder.h"
#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapDefaultEngineConf.h"
#include "RenderEngine/Proxy/KxMapLabel.h"
#include "RenderEngine/Text/KxMapGlyph.h"
#include "RenderEngine/Text/KxMapGlyphServer.h"
#include "support/LabelFixture.h"
#include "support/PatternGlyphProxy.h"

namespace {

using Builder = KxMapFlatFeatureLabelBuilder;
using Codes = std::basic_string<unsigned int>;
using Chains = std::vector<ContextualFinder::Chain>;
using Kx::math::Point3d;
using Kx::math::Vec3d;

Chains FindChains(const Codes& text) {
  const auto found = ContextualFinder::findChains(text);
  return Chains(found.begin(), found.end());
}

TEST(ContextualFinder, ChainsAreMaximalRunsOfJoiningForms) {
  const struct {
    const char* name;
    Codes text;
    Chains chains;
  } cases[] = {
      {"empty", {}, {}},
      {"Latin", {'a', 'b', ' '}, {}},
      {"the tatweel joins", {'a', 0xFEE3, 0x0640, 0xFEAE, ' ', 0xFEDB}, {{1, 4}, {5, 6}}},
      {"an isolated alef ends a chain", {0xFEE3, 0xFE8D, 0xFEAE, 0xFEB0}, {{0, 1}, {2, 4}}},
      {"so does lam-alef U+FEF6", {0xFEE3, 0xFEF6, 0xFEAE}, {{0, 1}, {2, 3}}},
      {"lam-alef U+FEFC joins", {0xFEFC, 0x0640, 0xFEF4}, {{0, 3}}},
      {"the block's neighbours do not", {0x063F, 0xFE81, 0xFEFD, 0xFE82}, {{3, 4}}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.chains, FindChains(c.text)) << c.name;

  ContextualFinder::Init();
  EXPECT_EQ(0x0640u, ContextualFinder::Min());
  EXPECT_EQ(0xFEFCu, ContextualFinder::Max());
  unsigned joining = 0;
  for (unsigned code = 0; code < 0x10000; ++code) joining += ContextualFinder::IsContextual(code) ? 1 : 0;
  EXPECT_EQ(83u, joining);
}

// Box glyphs with the advances the tests give them, rasterised at size 10.
class ReshapingTest : public ::testing::Test {
 protected:
  // One placement per code at the given starts, all reading east.
  Builder::Placements Placed(const Codes& codes, const std::vector<Point3d>& starts) {
    const KxMapGlyphString glyphs = m_server->GetGlyphString(codes, "Face", eKxMapFontStyle_Regular, 10, 0);
    Builder::Placements placements;
    for (size_t i = 0; i < codes.size(); ++i) {
      placements.push_back(Builder::GlyphPlacement{(*glyphs)[i], 0.0, starts[i], Vec3d(1, 0, 0)});
    }
    return placements;
  }

  std::shared_ptr<Kx::Test::PatternGlyphProxy> m_proxy = std::make_shared<Kx::Test::PatternGlyphProxy>();
  std::shared_ptr<KxMapGlyphServer> m_server =
      std::make_shared<KxMapGlyphServer>(m_proxy, nullptr, std::make_shared<KxMapConf>(configs_default_engine_json));
};

void ExpectNear(const Point3d& expected, const Point3d& actual, double tolerance = 1e-9) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(expected[i], actual[i], tolerance) << "component " << i;
}

void ExpectNear(const Vec3d& expected, const Vec3d& actual, double tolerance = 1e-9) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(expected[i], actual[i], tolerance) << "component " << i;
}

TEST_F(ReshapingTest, AChainIsLaidAlongItsChordAroundItsCentroid) {
  m_proxy->SetAdvance(0xFEE3, 10, 20);
  m_proxy->SetAdvance(0xFEAE, 20, 20);
  m_proxy->SetAdvance(0xFEB0, 30, 20);
  const Codes codes{0xFEE3, 0xFEAE, 0xFEB0};
  const std::vector<Point3d> starts{{0, 0, 0}, {12, 7, 0}, {24, -4, 0}};
  const Point3d c(12, 1, 0);  // the starts' average
  const Vec3d u = Kx::math::normalize(Vec3d(24, -4, 0));
  const struct {
    Builder::eSplineLabelDirection direction;
    double advanceScale;  // the glyphs' horizontal advances for horizontal directions, else their vertical ones
    double sign;
  } cases[] = {
      {Builder::eSplineLabelDirection_Right, 1, 1},
      {Builder::eSplineLabelDirection_Left, 1, -1},
      {Builder::eSplineLabelDirection_Down, 0, 1},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.direction);
    Builder::Placements placements = Placed(codes, starts);
    Builder::ReshapingForContextualGlyphs(placements, 10, 1.0f, k.direction);
    if (k.advanceScale == 1) {
      // Advances 10, 20 and 30: starts at c - 15u, c - 5u and c + 15u.
      ExpectNear(c - u * 15.0, placements[0].position);
      ExpectNear(c - u * 5.0, placements[1].position);
      ExpectNear(c + u * 15.0, placements[2].position);
    } else {
      // Vertical advances of 20 each.
      ExpectNear(c - u * 20.0, placements[0].position);
      ExpectNear(c + u * 20.0, placements[2].position);
    }
    for (const auto& p : placements) ExpectNear(u * k.sign, p.direction);
  }

  // At scale 2 the letters keep touching: starts an advance x 2 apart.
  Builder::Placements scaled = Placed(codes, starts);
  Builder::ReshapingForContextualGlyphs(scaled, 10, 2.0f, Builder::eSplineLabelDirection_Right);
  ExpectNear(c - u * 30.0, scaled[0].position);
  ExpectNear(scaled[0].position + u * 20.0, scaled[1].position);
  ExpectNear(scaled[1].position + u * 40.0, scaled[2].position);
}

TEST_F(ReshapingTest, PlacementsOutsideChainsStayAsPlaced) {
  const std::vector<Point3d> starts{{0, 0, 0}, {10, 3, 0}, {20, 0, 0}, {30, 5, 0}};
  const struct {
    const char* name;
    Codes codes;
    bool dropSecondGlyph;
  } cases[] = {
      {"no joining letters", {'a', 'b', 'c', 'd'}, false},
      {"single joining letters between spaces", {0xFEE3, ' ', 0xFEAE, ' '}, false},
      {"a placement without a glyph breaks a chain", {0xFEE3, 0xFEAE, 0xFEB0, 'a'}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Builder::Placements placements = Placed(c.codes, starts);
    if (c.dropSecondGlyph) placements[1].glyph.reset();
    Builder::ReshapingForContextualGlyphs(placements, 10, 1.0f, Builder::eSplineLabelDirection_Right);
    for (size_t i = 0; i < starts.size(); ++i) {
      ExpectNear(starts[i], placements[i].position);
      ExpectNear(Vec3d(1, 0, 0), placements[i].direction);
    }
  }

  // A chain whose first and last letters start at one point has no chord to
  // lay it along: it stays as placed.
  Builder::Placements loop = Placed({0xFEE3, 0xFEAE, 0xFEB0}, {{0, 0, 0}, {5, 5, 0}, {0, 0, 0}});
  Builder::ReshapingForContextualGlyphs(loop, 10, 1.0f, Builder::eSplineLabelDirection_Right);
  ExpectNear(Point3d(5, 5, 0), loop[1].position);
  ExpectNear(Point3d(0, 0, 0), loop[2].position);
  ExpectNear(Vec3d(1, 0, 0), loop[2].direction);
}

// The UTF-8 form of code points below U+10000.
std::string Utf8(const Codes& codes) {
  std::string text;
  for (const unsigned int c : codes) {
    if (c < 0x80) {
      text += char(c);
    } else if (c < 0x800) {
      text += char(0xC0 | (c >> 6));
      text += char(0x80 | (c & 0x3F));
    } else {
      text += char(0xE0 | (c >> 12));
      text += char(0x80 | ((c >> 6) & 0x3F));
      text += char(0x80 | (c & 0x3F));
    }
  }
  return text;
}

// Real glyphs of Noto Sans Arabic, rendered by FreeType into an atlas on the
// device, laid along a curved road.
class ArabicLabelTest : public Kx::Test::LabelFixture {
 protected:
  void SetUp() override {
    LabelFixture::SetUp();
    if (HasFatalFailure()) return;
    auto proxy = std::make_shared<KxFreeTypeGlyphProxy>();
    proxy->FontPath("/usr/share/fonts/truetype/noto/%s.ttf");
    MakeGlyphServer(proxy);
    if (HasFatalFailure()) return;
    Styles(R"({"flat_labels": {
      "arabic": {"font_face": "NotoSansArabic-Regular", "font_size": 20, "render_size": 20,
                 "reshape_contextual": true},
      "arabic_placed": {"font_face": "NotoSansArabic-Regular", "font_size": 20, "render_size": 20}}})");
    m_tile = MakeTile();
    m_tile->MarkRequestedTextZoomLevel(0);
  }

  // The corner P of each glyph quad of the label's first copy (reading
  // right), as a line-label builder of the label's style builds it.
  std::vector<Kx::math::Point3f> BuiltCorners(const std::shared_ptr<KxMapLabel>& label) {
    auto labels = std::make_shared<std::deque<std::shared_ptr<KxMapLabel> > >(1, label);
    auto data = std::make_shared<KxMapFlatLabelBuildData>(labels, 60.0, 120.0, false, false);
    KxMapFlatLabelBuilder builder(m_renderInterface, m_tile, m_glyphServer, data, BoundingBoxDisplayConfig(),
                                  m_tiles.styles);
    UploadGlyphs();
    EXPECT_TRUE(builder.Build(m_tile, m_tiles.styles));
    std::vector<Kx::math::Point3f> corners;
    if (builder.GetSegments()->empty()) return corners;
    const Builder::Segment& right = *builder.GetSegments()->front();
    for (uint32_t v = right.first; v < right.first + right.count; v += 6) {
      const auto& vertex = (*builder.GetVertices())[v + 2];
      corners.emplace_back(vertex.GetCoord(0), vertex.GetCoord(1), vertex.GetCoord(2));
    }
    return corners;
  }

  // Where the builder puts a glyph's quad corner for a placement: back from
  // the start by the glyph's origin along the line and its centre across.
  static Kx::math::Point3f ExpectedCorner(const Builder::GlyphPlacement& p) {
    const Vec3d t = p.direction;
    const Vec3d n(-t[1], t[0], 0);
    const Point3d corner = p.position - (t * double(p.glyph->GetOrigin(20)[0]) + n * double(p.glyph->GetCenter(20)[1]));
    return Kx::math::Point3f(float(corner[0]), float(corner[1]), float(corner[2]));
  }

  std::shared_ptr<KxMapTile> m_tile;
  // A road bending left by 15 to 20 degrees a point.
  const Builder::Spline m_road{{0, 0, 0}, {40, 10, 0}, {78, 30, 0}, {110, 58, 0}, {134, 92, 0}};
};

TEST_F(ArabicLabelTest, ChainsOfRealGlyphsBecomeStraightGapFreeRuns) {
  const struct {
    Codes text;
    Chains chains;
  } cases[] = {
      {{0xFEE3, 0xFEAE, 0xFEDB, 0xFEB0}, {{0, 4}}},
      {{0xFEB7, 0xFE8E, 0xFEAD, 0xFEC9}, {{0, 2}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(c.text));
    ASSERT_EQ(c.chains, FindChains(c.text));
    const auto label = std::make_shared<KxMapLabel>("flat_labels.arabic", Utf8(c.text), m_road);
    label->BuildGlyphString(m_glyphServer, "NotoSansArabic-Regular", eKxMapFontStyle_Regular, 20, 4);
    ASSERT_TRUE(label->GlyphString());
    const Builder::Placements placed =
        Builder::PlaceGlyphs(*label, m_road, 20, 1.0f, Builder::eSplineLabelDirection_Right, 1.0, 10);
    ASSERT_EQ(4u, placed.size());
    Builder::Placements reshaped = placed;
    Builder::ReshapingForContextualGlyphs(reshaped, 20, 1.0f, Builder::eSplineLabelDirection_Right);

    // Placed, the letters follow the bend with the style's spacing between
    // them; reshaped, they touch along one line.
    const Vec3d u = Kx::math::normalize(reshaped[c.chains[0].second - 1].position - reshaped[0].position);
    EXPECT_GT(Kx::math::magnitude(reshaped[0].position - placed[0].position), 0.1);
    for (size_t i = 1; i < c.chains[0].second; ++i) {
      const double advance = (*label->GlyphString())[i - 1]->GetHorizontalAdvance(20);
      EXPECT_GT(advance, 1.0);
      ExpectNear(reshaped[i - 1].position + u * advance, reshaped[i].position, 1e-4);
      ExpectNear(u, reshaped[i].direction, 1e-9);
    }
    for (size_t i = c.chains[0].second; i < placed.size(); ++i) {
      ExpectNear(placed[i].position, reshaped[i].position, 0);
      ExpectNear(placed[i].direction, reshaped[i].direction, 0);
    }

    // The builder lays the quads on the reshaped placements only when the
    // style asks for it.
    for (const bool reshape : {true, false}) {
      SCOPED_TRACE(reshape);
      const auto built = std::make_shared<KxMapLabel>(reshape ? "flat_labels.arabic" : "flat_labels.arabic_placed",
                                                      Utf8(c.text), m_road);
      const std::vector<Kx::math::Point3f> corners = BuiltCorners(built);
      ASSERT_EQ(4u, corners.size());
      for (size_t i = 0; i < 4; ++i) {
        const Kx::math::Point3f expected = ExpectedCorner(reshape ? reshaped[i] : placed[i]);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(expected[k], corners[i][k], 1e-3) << i;
      }
    }
  }
}

}  // namespace
