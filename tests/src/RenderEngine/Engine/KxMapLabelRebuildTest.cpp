// Label rebuilds: requests queue a tile's parked label inputs, and each
// RebuildLabels serves at most one flat, one point and one billboard rebuild
// as render packages.
#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "RenderEngine/Builders/KxMapBillboardLabelBuilder.h"
#include "RenderEngine/Builders/KxMapFlatLabelBuildData.h"
#include "RenderEngine/Builders/KxMapFlatLabelBuilder.h"
#include "RenderEngine/Builders/KxMapPointLabelBuilder.h"
#include "RenderEngine/Engine/BoundingBoxDisplayConfig.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "RenderEngine/Engine/KxMapTileBuilder.h"
#include "RenderEngine/Engine/KxMapTileFactory.h"
#include "RenderEngine/Proxy/NullProxyFactory.h"
#include "support/LogCapture.h"
#include "support/TestTiles.h"

namespace {

using Kx::math::QuadCoord;
using Kx::Test::LogCapture;

// The fixture runs a tile factory without a graphics device and with null proxies, so packages are
// only inspected. A test parks label inputs on a tile, asks for rebuilds through m_builder or
// m_factory, calls BuildText, and then empties the package queue it shares with the factory to see
// what that one call produced.
class KxMapLabelRebuildTest : public ::testing::Test {
 protected:
  // A tile whose vector data parked flat, point and billboard label inputs.
  std::shared_ptr<KxMapTile> LabelledTile(uint32_t x) {
    auto tile = m_tiles.Make(QuadCoord(x, 2u, 10u));
    // An empty label list is enough: a rebuild depends on the tile holding build data, and the
    // tests compare that data by pointer, never by its labels.
    auto labels = std::make_shared<std::deque<std::shared_ptr<KxMapLabel>>>();
    tile->SetFlatLabelRenderData(nullptr, std::make_shared<KxMapFlatLabelBuildData>(labels, 60, 120, false, false),
                                 3.0f);
    tile->SetPointLabelRenderData(nullptr,
                                  std::make_shared<KxMapFlatLabelBuildData>(labels, 60, 120, false, false));
    tile->SetBillboardLabelRenderData(nullptr, std::make_shared<KxMapTile::LabelList>());
    return tile;
  }

  // The packages queued since the last call.
  std::vector<std::shared_ptr<KxMapRenderPackage>> Packages() {
    // Emptying the queue is what lets a test assign packages to a single BuildText call; anything
    // left behind would be counted with the next one.
    std::vector<std::shared_ptr<KxMapRenderPackage>> packages;
    while (auto package = m_packages->pop()) packages.push_back(*package);
    return packages;
  }

  // Gives null when the package is of another builder type or its tile is gone, so one comparison
  // with a live tile checks both the kind and the tile.
  template <typename Builder>
  static std::shared_ptr<KxMapTile> TileOf(const std::shared_ptr<KxMapRenderPackage>& package) {
    auto builder = std::dynamic_pointer_cast<Builder>(package);
    return builder ? builder->Tile().lock() : nullptr;
  }

  Kx::Test::TestTiles m_tiles;
  // Must stay above m_factory: members are initialized in declaration order, and the factory's
  // initializer takes this pointer.
  std::shared_ptr<KxMapTileBuilder::RenderPackageQueue> m_packages =
      std::make_shared<KxMapTileBuilder::RenderPackageQueue>();
  std::shared_ptr<Kx::Graphics::RenderInterface> m_noDevice;
  KxMapTileFactory m_factory{m_noDevice, std::make_shared<NullProxyFactory>(), m_packages, nullptr, nullptr, 256u,
                             -1.0, BoundingBoxDisplayConfig()};
  // Bound to the factory's own builder, so it has to be declared after m_factory.
  KxMapTileBuilder& m_builder = *m_factory.GetTileBuilder();
};

TEST_F(KxMapLabelRebuildTest, FlatRequestsAreServedOneACallInOrder) {
  auto a = LabelledTile(1), b = LabelledTile(2), c = LabelledTile(3);
  // All three requests wait before the first build, so a BuildText that served more than one flat
  // rebuild would fail the size check in the loop.
  for (const auto& tile : {a, b, c}) m_builder.RequestFlatTextBuild(tile);
  Kx::Test::TopicLevelScope info("KxMapTileBuilder", Kx::Foundation::LogLevel_Info);
  LogCapture log;
  for (const auto& tile : {a, b, c}) {
    m_factory.BuildText();
    auto packages = Packages();
    ASSERT_EQ(1u, packages.size());
    EXPECT_EQ(tile, TileOf<KxMapFlatLabelBuilder>(packages[0]));
    // The package must carry the very build data the tile holds, not an equal copy.
    EXPECT_EQ(tile->GetFlatLabelBuildData(), std::dynamic_pointer_cast<KxMapFlatLabelBuilder>(packages[0])->BuildData());
  }
  EXPECT_EQ(3u, log.Count("Rebuilding flat labels"));
  // A fourth call finds no request left. The log total of 3 shows both that each rebuild wrote one
  // line and that this call wrote none.
  m_factory.BuildText();
  EXPECT_TRUE(Packages().empty());
  EXPECT_EQ(3u, log.Lines().size()) << "an idle call logs nothing";
}

TEST_F(KxMapLabelRebuildTest, OneCallServesEachKindOfOneTile) {
  auto tile = LabelledTile(1);
  // The three flags stand for flat, point and billboard, in the order the packages are expected
  // below.
  m_factory.RequestTextBuild(tile, true, true, true);
  m_factory.BuildText();
  auto packages = Packages();
  ASSERT_EQ(3u, packages.size());
  EXPECT_EQ(tile, TileOf<KxMapFlatLabelBuilder>(packages[0]));
  EXPECT_EQ(tile, TileOf<KxMapPointLabelBuilder>(packages[1]));
  EXPECT_EQ(tile, TileOf<KxMapBillboardLabelBuilder>(packages[2]));
  EXPECT_EQ(tile->GetPointLabelBuildData(), std::dynamic_pointer_cast<KxMapPointLabelBuilder>(packages[1])->BuildData());
  EXPECT_EQ(tile->GetBillboardLabelBuildData(),
            std::dynamic_pointer_cast<KxMapBillboardLabelBuilder>(packages[2])->Labels());
}

TEST_F(KxMapLabelRebuildTest, AReleasedTileIsSkippedSilently) {
  auto gone = LabelledTile(1), kept = LabelledTile(2);
  m_builder.RequestFlatTextBuild(gone);
  m_builder.RequestBillboardTextBuild(gone);
  m_builder.RequestFlatTextBuild(kept);
  // Queued requests must not keep a tile alive; the test relies on this dropping the last owner.
  gone.reset();
  Kx::Test::TopicLevelScope info("KxMapTileBuilder", Kx::Foundation::LogLevel_Info);
  LogCapture log;
  // The released tile's flat request still uses up this call's single flat turn, so nothing comes
  // out although the kept tile is waiting. Only the next call reaches it.
  m_factory.BuildText();
  EXPECT_TRUE(Packages().empty());
  EXPECT_TRUE(log.Lines().empty());
  m_factory.BuildText();
  auto packages = Packages();
  ASSERT_EQ(1u, packages.size());
  EXPECT_EQ(kept, TileOf<KxMapFlatLabelBuilder>(packages[0]));
}

TEST_F(KxMapLabelRebuildTest, NothingIsQueuedWithoutBuildDataOrTile) {
  auto bare = m_tiles.Make(QuadCoord(1u, 2u, 10u));
  // This tile never had label inputs parked, so even with all three flags set there is nothing to
  // rebuild from. A null tile is accepted and ignored in the same way.
  m_factory.RequestTextBuild(bare, true, true, true);
  m_factory.RequestTextBuild(nullptr, true, true, true);
  m_factory.BuildText();
  EXPECT_TRUE(Packages().empty());
}

// A request clears the marks of the kinds it queues and leaves the others
// for the tile's next request: a flat-label rebuild for a new label zoom
// does not lose the point and billboard rebuilds a glyph clear asked for.
TEST_F(KxMapLabelRebuildTest, ARequestClearsOnlyTheMarksOfTheKindsItQueues) {
  auto tile = LabelledTile(2);
  tile->MarkTextDataForBuild(true, true, true);
  // With no kind chosen, the request neither clears a mark nor queues work, and the BuildText
  // below shows that marks alone cause no rebuild.
  m_factory.RequestTextBuild(tile, false, false, false);
  EXPECT_TRUE(tile->FlatLabelsRequireBuild());
  EXPECT_TRUE(tile->PointLabelsRequireBuild());
  EXPECT_TRUE(tile->BillboardLabelsRequireBuild());
  m_factory.BuildText();
  EXPECT_TRUE(Packages().empty());
  m_factory.RequestTextBuild(tile, true, false, false);
  EXPECT_FALSE(tile->FlatLabelsRequireBuild());
  EXPECT_TRUE(tile->PointLabelsRequireBuild());
  EXPECT_TRUE(tile->BillboardLabelsRequireBuild());
  m_factory.RequestTextBuild(tile, false, true, true);
  EXPECT_FALSE(tile->PointLabelsRequireBuild());
  EXPECT_FALSE(tile->BillboardLabelsRequireBuild());
  m_factory.BuildText();
  // One flat rebuild from the second request plus point and billboard from the third make 3. They
  // fit in one call because each is of a different kind.
  EXPECT_EQ(Packages().size(), 3u);
}

TEST_F(KxMapLabelRebuildTest, ARequestedTileWithoutBillboardLabelsQueuesTheirBuild) {
  auto tile = LabelledTile(1);
  m_builder.Request(tile, 0);
  // Carries out the tile request, which is what queues the billboard rebuild; BuildText then has
  // something to serve.
  m_builder.Build();
  m_factory.BuildText();
  auto packages = Packages();
  // Flat and point labels were parked with null render data too, yet only the billboard rebuild is
  // queued by this route.
  ASSERT_EQ(1u, packages.size());
  EXPECT_EQ(tile, TileOf<KxMapBillboardLabelBuilder>(packages[0]));
}

}  // namespace
