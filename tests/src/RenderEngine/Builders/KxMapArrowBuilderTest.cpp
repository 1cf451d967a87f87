// Arrows and label lines of a vector tile: their strips from the first and
// last point, the ranges of each kind, the arrows skipped for want of a
// direction, and delivery to a tile on the real device.
#include "RenderEngine/Builders/KxMapArrowBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "RenderEngine/Builders/KxMapRenderData.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "foundation/Math/GlobalGrid.h"
#include "foundation/Math/LatLonHeight.h"
#include "support/GlesDeviceFixture.h"
#include "support/LogCapture.h"
#include "support/TestTiles.h"

namespace {

using Arrow = KxMapBaseVectorDataImpl::LLHArrow;
using Kx::math::LatLonHeight;
using Kx::math::QuadCoord;

const KxMapColor kArrowColor(0, 0, 255, 255);
const KxMapColor kLineColor(250, 240, 230, 255);

// Where a vertex lies relative to the arrow's first point, along the arrow
// (which runs east) and across it (north positive), with its texture
// coordinates.
struct Place {
  double along, across, u, v;
};

class ArrowBuilderTest : public Kx::Test::GlesDeviceFixture {
 protected:
  void SetUp() override {
    GlesDeviceFixture::SetUp();
    if (HasFatalFailure()) return;
    m_renderInterface = m_device;
  }

  // A tile of base size 256 at zoom `zoom` (level 17 - zoom).
  std::shared_ptr<KxMapTile> Tile(unsigned zoom) {
    return m_tiles.Make(QuadCoord(100u, 200u, 17u - zoom), m_device);
  }
  // The point `along` east of the first point, which lies 10, 20 inside the tile.
  static LatLonHeight At(const KxMapTile& tile, double along, double north = 0) {
    const Kx::math::Point3d global(tile.GetOrigin()[0] + 10 + along, tile.GetOrigin()[1] + 20 + north, 0);
    return LatLonHeight(Kx::math::globalToLat(global), Kx::math::globalToLon(global), 0);
  }
  std::shared_ptr<KxMapArrowBuilder> Make(const std::shared_ptr<KxMapTile>& tile, const std::vector<Arrow>& arrows) {
    const auto list = std::make_shared<KxMapArrowBuilder::Arrows>(arrows.begin(), arrows.end());
    return std::make_shared<KxMapArrowBuilder>(m_renderInterface, tile, 3.0, kArrowColor, 25.0, kLineColor, list);
  }
  // The places of count vertices from first.
  static void ExpectPlaces(const KxMapArrowBuilder& builder, uint32_t first, const std::vector<Place>& places,
                           const KxMapColor& color) {
    const auto& vertices = *builder.GetVertices();
    ASSERT_LE(first + places.size(), vertices.size());
    for (size_t i = 0; i < places.size(); ++i) {
      SCOPED_TRACE("vertex " + std::to_string(i));
      const auto& v = vertices[first + i];
      EXPECT_NEAR(10 + places[i].along, v.GetCoord(0), 1e-3);
      EXPECT_NEAR(20 + places[i].across, v.GetCoord(1), 1e-3);
      EXPECT_EQ(0.0f, v.GetCoord(2));
      EXPECT_EQ(short(places[i].u * 32767), v.GetTexCoord(0));
      EXPECT_EQ(short(places[i].v * 32767), v.GetTexCoord(1));
      EXPECT_EQ(color, KxMapColor(v.GetColor(0), v.GetColor(1), v.GetColor(2), v.GetColor(3)));
    }
  }

  Kx::Test::TestTiles m_tiles;
  std::weak_ptr<Kx::Graphics::RenderInterface> m_renderInterface;
};

TEST_F(ArrowBuilderTest, ALongArrowHasAHeadAStretchedMiddleAndATail) {
  // W = 3 at zoom 2: |w| = 12, 24 wide; the head 14.4 long, the tail 9.6.
  const auto tile = Tile(2);
  const auto builder = Make(tile, {{{At(*tile, 0), At(*tile, 100)}, eKxMapArrowStyle_Full}});
  ASSERT_EQ(1u, builder->GetSegments()->arrows->size());
  EXPECT_EQ(0u, builder->GetSegments()->arrows->front().first);
  EXPECT_EQ(18u, builder->GetSegments()->arrows->front().count);
  EXPECT_EQ(18u, builder->Count());
  const double b = 100, h = 85.6, t = 9.6, e = 0;
  ExpectPlaces(*builder, 0,
               {{b, 12, 0, 1}, {h, 12, 0, 0.4}, {b, -12, 1, 1}, {h, 12, 0, 0.4}, {h, -12, 1, 0.4}, {b, -12, 1, 1},
                {h, 12, 0, 0.4}, {t, 12, 0, 0.4}, {h, -12, 1, 0.4}, {t, 12, 0, 0.4}, {t, -12, 1, 0.4},
                {h, -12, 1, 0.4}, {t, 12, 0, 0.4}, {e, 12, 0, 0}, {t, -12, 1, 0.4}, {e, 12, 0, 0}, {e, -12, 1, 0},
                {t, -12, 1, 0.4}},
               kArrowColor);
}

TEST_F(ArrowBuilderTest, AShortArrowEndsAtItsLastPointAtItsLeastLength) {
  // 10 apart: drawn 24 long ending at B, the middle without length.
  const auto tile = Tile(2);
  const auto builder = Make(tile, {{{At(*tile, 0), At(*tile, 10)}, eKxMapArrowStyle_Full}});
  const double b = 10, h = 10 - 14.4, e = -14;
  ExpectPlaces(*builder, 0,
               {{b, 12, 0, 1}, {h, 12, 0, 0.4}, {b, -12, 1, 1}, {h, 12, 0, 0.4}, {h, -12, 1, 0.4}, {b, -12, 1, 1},
                {h, 12, 0, 0.4}, {h, 12, 0, 0.4}, {h, -12, 1, 0.4}, {h, 12, 0, 0.4}, {h, -12, 1, 0.4},
                {h, -12, 1, 0.4}, {h, 12, 0, 0.4}, {e, 12, 0, 0}, {h, -12, 1, 0.4}, {e, 12, 0, 0}, {e, -12, 1, 0},
                {h, -12, 1, 0.4}},
               kArrowColor);
}

TEST_F(ArrowBuilderTest, HeadsAndLabelLinesLandInTheirOwnLists) {
  // At zoom 0 a label line of width 25 is 1.5 wide and runs from A to B; a
  // point between them changes nothing.
  const auto tile = Tile(0);
  const auto builder =
      Make(tile, {{{At(*tile, 0), At(*tile, 40, 30), At(*tile, 50)}, eKxMapArrowStyle_LabelLine},
                  {{At(*tile, 0), At(*tile, 100)}, eKxMapArrowStyle_HeadOnly},
                  {{At(*tile, 0), At(*tile, -5, 70), At(*tile, 100)}, eKxMapArrowStyle_Full}});
  const auto& segments = *builder->GetSegments();
  ASSERT_EQ(1u, segments.labelLines->size());
  ASSERT_EQ(2u, segments.arrows->size());
  EXPECT_EQ(0u, segments.labelLines->front().first);
  EXPECT_EQ(6u, segments.labelLines->front().count);
  EXPECT_EQ(6u, segments.arrows->at(0).first);
  EXPECT_EQ(6u, segments.arrows->at(0).count);
  EXPECT_EQ(12u, segments.arrows->at(1).first);
  EXPECT_EQ(18u, segments.arrows->at(1).count);
  EXPECT_EQ(30u, builder->Count());

  ExpectPlaces(*builder, 0,
               {{50, 0.75, 0, 0}, {0, 0.75, 1, 0}, {50, -0.75, 0, 1}, {0, 0.75, 1, 0}, {0, -0.75, 1, 1},
                {50, -0.75, 0, 1}},
               kLineColor);
  // The head alone at W = 3, zoom 0: |w| = 3, 3.6 long; v runs from the tip.
  ExpectPlaces(*builder, 6,
               {{100, 3, 0, 0}, {96.4, 3, 0, 1}, {100, -3, 1, 0}, {96.4, 3, 0, 1}, {96.4, -3, 1, 1}, {100, -3, 1, 0}},
               kArrowColor);
  // A full arrow through a detour is the straight one.
  const auto straight = Make(tile, {{{At(*tile, 0), At(*tile, 100)}, eKxMapArrowStyle_Full}});
  for (uint32_t i = 0; i < 18; ++i) {
    for (int c = 0; c < 3; ++c)
      EXPECT_EQ(straight->GetVertices()->at(i).GetCoord(c), builder->GetVertices()->at(12 + i).GetCoord(c));
  }
}

TEST_F(ArrowBuilderTest, ArrowsWithoutADirectionAreSkipped) {
  const auto tile = Tile(2);
  const Arrow good{{At(*tile, 0), At(*tile, 100)}, eKxMapArrowStyle_Full};
  Kx::Test::TopicLevelScope level("KxMapArrowBuilder", Kx::Foundation::LogLevel_Verbose);
  Kx::Test::LogCapture log;
  const auto builder = Make(tile, {{{}, eKxMapArrowStyle_Full},
                                   {{At(*tile, 0)}, eKxMapArrowStyle_LabelLine},
                                   {{At(*tile, 30), At(*tile, 0, 50), At(*tile, 30)}, eKxMapArrowStyle_HeadOnly},
                                   {good.points, static_cast<eKxMapArrowStyle>(3)},
                                   {good.points, static_cast<eKxMapArrowStyle>(-1)},
                                   good});
  EXPECT_EQ(5u, log.Count("KxMapArrowBuilder: "));
  ASSERT_EQ(1u, builder->GetSegments()->arrows->size());
  EXPECT_TRUE(builder->GetSegments()->labelLines->empty());
  EXPECT_EQ(18u, builder->Count());
  for (const auto& v : *builder->GetVertices())
    for (int c = 0; c < 3; ++c) EXPECT_TRUE(std::isfinite(v.GetCoord(c)));
}

TEST_F(ArrowBuilderTest, KeepsNoArrowOnceBuilt) {
  const auto tile = Tile(2);
  auto list = std::make_shared<KxMapArrowBuilder::Arrows>(
      1, Arrow{{At(*tile, 0), At(*tile, 100)}, eKxMapArrowStyle_Full});
  const std::weak_ptr<KxMapArrowBuilder::Arrows> seen = list;
  const auto builder =
      std::make_shared<KxMapArrowBuilder>(m_renderInterface, tile, 3.0, kArrowColor, 25.0, kLineColor, list);
  list.reset();
  EXPECT_TRUE(seen.expired());
  EXPECT_EQ(18u, builder->Count());
}

TEST_F(ArrowBuilderTest, DeliveryReplacesTheTilesArrowsEvenWithNone) {
  const auto tile = Tile(2);
  const auto builder = Make(tile, {{{At(*tile, 0), At(*tile, 100)}, eKxMapArrowStyle_Full}});
  EXPECT_TRUE(builder->Deliver());
  const auto data = tile->GetArrowRenderData();
  ASSERT_TRUE(data && data->HasSegments());
  EXPECT_EQ(builder->GetSegments().get(), &data->GetSegments()) << "shared, not copied";
  EXPECT_EQ(18u, data->GetVBO()->Count());
  data->GetVBO()->Bake();
  EXPECT_TRUE(data->GetVBO()->GetGpuBuffer());

  // No arrows, from an empty list or none at all: empty ranges replace them.
  using Arrows = KxMapArrowBuilder::Arrows;
  for (const auto& none : {std::make_shared<Arrows>(), std::shared_ptr<Arrows>()}) {
    const auto empty = std::make_shared<KxMapArrowBuilder>(m_renderInterface, tile, 3.0, kArrowColor, 25.0,
                                                           kLineColor, none);
    EXPECT_EQ(0u, empty->Count());
    EXPECT_TRUE(empty->Deliver());
    const auto replaced = tile->GetArrowRenderData();
    ASSERT_TRUE(replaced && replaced->HasSegments());
    EXPECT_NE(data, replaced);
    EXPECT_TRUE(replaced->GetSegments().arrows->empty());
    EXPECT_TRUE(replaced->GetSegments().labelLines->empty());
    EXPECT_EQ(0u, replaced->GetVBO()->Count());
  }

  // A tile that has gone takes nothing.
  std::weak_ptr<KxMapTile> gone;
  {
    auto temporary = Tile(2);
    gone = temporary;
    const auto late = Make(temporary, {{{At(*temporary, 0), At(*temporary, 100)}, eKxMapArrowStyle_Full}});
    temporary.reset();
    EXPECT_TRUE(late->Deliver());
  }
  EXPECT_TRUE(gone.expired());
}

}  // namespace
