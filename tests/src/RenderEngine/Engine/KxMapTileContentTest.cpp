// The content a tile holds, on the real GL device: render data with the
// tile's byte total, labels, renderability, raster imagery and terrain.
#include <gtest/gtest.h>

#include <png.h>

#include <cmath>
#include <deque>
#include <set>
#include <vector>

#include "RenderEngine/Builders/KxMapArrowBuilder.h"
#include "RenderEngine/Builders/KxMapBillboardLabelBuilder.h"
#include "RenderEngine/Builders/KxMapFlatFeatureLabelBuilder.h"
#include "RenderEngine/Builders/KxMapFlatLabelBuildData.h"
#include "RenderEngine/Builders/KxMapOffsetEdgeBuilder.h"
#include "RenderEngine/Builders/KxMapPolygonBuilder.h"
#include "RenderEngine/Builders/KxMapRasterTileBuilder.h"
#include "RenderEngine/Builders/KxMapRenderData.h"
#include "RenderEngine/Builders/KxMapRouteEdgeBuilder.h"
#include "RenderEngine/Config/KxMapAnnotationParams.h"
#include "RenderEngine/Gpu/KxImage.h"
#include "RenderEngine/Culling/KxMapCullObject.h"
#include "RenderEngine/Gpu/KxMapTexture.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "RenderEngine/Proxy/KxMapTextureLoader.h"
#include "RenderEngine/Proxy/KxMapLabel.h"
#include "RenderEngine/Proxy/KxMapLandmarks.h"
#include "foundation/Math/GlobalGrid.h"
#include "support/GlesDeviceFixture.h"
#include "support/ImageFixtures.h"
#include "support/TestTiles.h"

namespace {

using Kx::math::QuadCoord;
using Provider = KxMapRasterTileData::eProviderType;
using Raster = KxMapRasterTileBuilder;

// Makes tiles and their contents in memory, so that a test can hand a tile one piece at a time and
// check what it then reports. The device from the base fixture goes into the tiles, the render
// data and the textures alike.
class KxMapTileContentTest : public Kx::Test::GlesDeviceFixture {
 protected:
  std::shared_ptr<KxMapTile> Tile(const QuadCoord& qc = QuadCoord(3u, 5u, 12u)) { return m_tiles.Make(qc, m_device); }

  // Render data of builder kind B over `vertices` zeroed vertices.
  template <typename B>
  std::shared_ptr<KxMapRenderData<B> > Data(uint32_t vertices) {
    // The segment list starts empty and the vertices are value-initialised, so the byte size is
    // simply the vertex count times sizeof(VertexType). With a count of 0 the data still own a
    // vertex buffer, which is different from default-constructed render data that have none.
    return std::make_shared<KxMapRenderData<B> >(m_device, std::make_shared<typename B::Segments>(),
                                                 std::make_shared<std::vector<typename B::VertexType> >(vertices));
  }

  // A loaded RGBA texture of w x h pixels.
  std::shared_ptr<KxMapTexture> Texture(uint32_t w, uint32_t h) {
    // Widening w to size_t first keeps the product out of 32-bit arithmetic. A 4 x 4 texture takes
    // 64 bytes here, all with the value 200.
    std::vector<uint8_t> pixels(size_t(w) * h * 4, 200);
    auto bitmap = std::make_shared<KxBitmap>(pixels.data(), uint32_t(pixels.size()), w, h,
                                             Kx::Graphics::eColorFormat_RGBA, std::vector<uint32_t>{0});
    auto texture = std::make_shared<KxMapTexture>(m_device, bitmap, KxMapTexture::eMipPolicy_Disable,
                                                  Kx::Graphics::eSamplerAddressMode_Clamp, false);
    // Without Init the texture would count as still uploading, and the raster criteria below would
    // not accept it.
    texture->Init();
    return texture;
  }

  // Raster data of one quad per segment.
  std::shared_ptr<KxMapRenderData<Raster> > RasterData(const std::deque<Raster::Segment>& segments) {
    // Six vertices make the two triangles of a quad, so segment i is expected to start at vertex i
    // * 6. The segments are copied in afterwards because Data leaves the list empty.
    auto data = Data<Raster>(uint32_t(segments.size() * 6));
    data->GetSegments() = segments;
    return data;
  }

  // Makes the tiles and also holds the configuration that the annotation parameters are built
  // from.
  Kx::Test::TestTiles m_tiles;
};

// One tile goes through the whole test, so each expected total builds on the one before it. A step
// inserted in the middle shifts the sums that follow.
TEST_F(KxMapTileContentTest, EverySlotKeepsTheByteTotal) {
  auto tile = Tile();
  EXPECT_EQ(0u, tile->SizeInBytes());

  auto edges = Data<KxMapOffsetEdgeBuilder>(10);            // 20 bytes a vertex
  auto areas = Data<KxMapPlainPolygonBuilder>(6);           // 12
  auto patterned = Data<KxMapPatternedPolygonBuilder>(3);   // 20
  auto arrows = Data<KxMapArrowBuilder>(4);                 // 20
  tile->SetOffsetEdgeRenderData(edges);
  tile->SetPlainPolygonRenderData(areas);
  tile->SetPatternedPolygonRenderData(patterned);
  tile->SetArrowRenderData(arrows);
  // 10 * 20, 6 * 12, 3 * 20 and 4 * 20 bytes give 412 in all.
  EXPECT_EQ(200u + 72u + 60u + 80u, tile->SizeInBytes());

  // The same data twice changes nothing; a bake neither.
  tile->SetOffsetEdgeRenderData(edges);
  // The total has to stay the same whether the vertices have been baked or not, otherwise a later
  // subtraction would not match what was once added.
  edges->GetVBO()->Bake();
  EXPECT_EQ(412u, tile->SizeInBytes());

  // Replacing and clearing subtract the old bytes.
  tile->SetOffsetEdgeRenderData(Data<KxMapOffsetEdgeBuilder>(1));
  // Null clears this slot. The total goes from 412 to 152: the edges shrink from 200 bytes to 20
  // and the 80 bytes of the arrows go.
  tile->SetArrowRenderData(nullptr);
  EXPECT_EQ(20u + 72u + 60u, tile->SizeInBytes());
  // The pointer is not null but the vertex buffer inside is missing, so a null check on the render
  // data alone would not do. The 72 bytes of the old areas still have to be subtracted, which
  // leaves 80.
  tile->SetPlainPolygonRenderData(std::make_shared<KxMapRenderData<KxMapPlainPolygonBuilder> >());
  EXPECT_EQ(80u, tile->SizeInBytes()) << "render data without a vertex buffer hold nothing";

  // Route data by name; reading an unknown name inserts nothing.
  tile->SetOffsetRouteRenderData(KxMapCRC("home"), Data<KxMapRouteEdgeBuilder>(5));
  // Both names count side by side: 5 and 2 vertices of 20 bytes add 140 to the 80 already held.
  tile->SetOffsetRouteRenderData(KxMapCRC("work"), Data<KxMapRouteEdgeBuilder>(2));
  EXPECT_EQ(80u + 140u, tile->SizeInBytes());
  EXPECT_EQ(nullptr, tile->GetOffsetRouteRenderData(KxMapCRC("gym")));
  EXPECT_NE(nullptr, tile->GetOffsetRouteRenderData(KxMapCRC("home")));
  // Stale route data is dropped with its bytes.
  tile->SetTileDataState(eTileDataType_Route, KxMapTile::eState_Stale);
  EXPECT_EQ(nullptr, tile->GetOffsetRouteRenderData(KxMapCRC("home")));
  EXPECT_EQ(80u, tile->SizeInBytes());

  // Icons per layer, and clearing a layer, which drops both kinds.
  tile->SetAnnotationIconRenderData(eKxMapLayer(4), Data<KxMapBillboardIconBuilder>(6));
  tile->SetTextIconRenderData(eKxMapLayer(4), Data<KxMapBillboardIconBuilder>(12));
  EXPECT_EQ(80u + 96u + 192u, tile->SizeInBytes());
  tile->ClearAnnotationLayer(eKxMapLayer(4));
  EXPECT_EQ(80u, tile->SizeInBytes());
  // The layer's key outlives the clear, so a count on the map does not tell whether the layer has
  // data.
  EXPECT_EQ(1u, tile->GetAnnotationIconRenderData().count(eKxMapLayer(4)));
}

// Follows the labels of a tile through their life: parked inputs, a first build, a clear and a
// rebuild. The build inputs and the built render data are held separately, and a clear may touch
// only the latter.
TEST_F(KxMapTileContentTest, LabelDataClearAndRebuild) {
  auto tile = Tile();
  auto labels = std::make_shared<std::deque<std::shared_ptr<KxMapLabel> > >();
  labels->push_back(std::make_shared<KxMapLabel>("labels.road", std::basic_string<unsigned int>{'A', '1'},
                                                 Kx::math::Point3<double>(1, 2, 0)));
  auto build = std::make_shared<KxMapFlatLabelBuildData>(labels, 60.0, 120.0, false, false);

  // Parked with no render data, as a vector load leaves it: needs a build
  // at any zoom but the one already requested.
  tile->SetFlatLabelRenderData(nullptr, build, 3.4028235e38f);
  EXPECT_TRUE(tile->FlatLabelTextNeedsBuild(2.0f, false));
  // Records that a build for zoom 2 is under way. Without this mark a tile asked again before the
  // result arrives would start the same build twice.
  tile->MarkRequestedTextZoomLevel(2.0f);
  EXPECT_FALSE(tile->FlatLabelTextNeedsBuild(2.0f, false));

  tile->SetFlatLabelRenderData(Data<KxMapFlatFeatureLabelBuilder>(30), build, 2.0f);  // 16 bytes a vertex
  tile->SetPointLabelRenderData(Data<KxMapFlatFeatureLabelBuilder>(10), build);
  tile->SetBillboardLabelRenderData(Data<KxMapBillboardLabelBuilder>(5), labels);
  // 30, 10 and 5 vertices of 16 bytes. The build inputs held alongside add nothing to the total.
  EXPECT_EQ(480u + 160u + 80u, tile->SizeInBytes());
  // Built for 2: only a rebuild for another zoom not yet requested is due.
  EXPECT_FALSE(tile->FlatLabelTextNeedsBuild(3.0f, false));
  // The second argument decides whether text already built for another zoom may be rebuilt. With
  // false the text for zoom 2 goes on serving at zoom 3.
  EXPECT_TRUE(tile->FlatLabelTextNeedsBuild(3.0f, true));
  EXPECT_FALSE(tile->FlatLabelTextNeedsBuild(2.0f, true));
  tile->MarkRequestedTextZoomLevel(3.0f);
  EXPECT_FALSE(tile->FlatLabelTextNeedsBuild(3.0f, true));

  // Just the first of the three flags is set, yet after the clear below all three label kinds ask
  // for a build.
  tile->MarkTextDataForBuild(true, false, false);
  EXPECT_TRUE(tile->HoldsLabelData());
  // The return value tells whether anything was dropped, which is why the second call in a row
  // gives false.
  EXPECT_TRUE(tile->ClearLabelData());
  EXPECT_FALSE(tile->HoldsLabelData());
  EXPECT_FALSE(tile->ClearLabelData()) << "nothing held any more";
  EXPECT_EQ(0u, tile->SizeInBytes());
  EXPECT_EQ(nullptr, tile->GetFlatLabelRenderData());
  // Compares pointers: the tile must still hold the very same inputs, since a rebuild without a
  // new download starts from them.
  EXPECT_EQ(build, tile->GetFlatLabelBuildData()) << "the inputs stay for the rebuild";
  EXPECT_EQ(labels, tile->GetBillboardLabelBuildData());
  EXPECT_TRUE(tile->FlatLabelsRequireBuild());
  // Rebuilt once in view: point and billboard labels at once, flat labels
  // at whatever label zoom the view has, even the one built before.
  EXPECT_TRUE(tile->PointLabelsRequireBuild());
  EXPECT_TRUE(tile->BillboardLabelsRequireBuild());
  // Zoom 3 was marked as requested before the clear. If that mark survived, this would be false
  // and the labels would not come back at the zoom the view is showing.
  EXPECT_TRUE(tile->FlatLabelTextNeedsBuild(3.0f, false));

  tile->SetFlatLabelRenderData(Data<KxMapFlatFeatureLabelBuilder>(12), build, 3.0f);
  EXPECT_EQ(192u, tile->SizeInBytes()) << "only the new labels count";
  EXPECT_FALSE(tile->FlatLabelsRequireBuild());
  // New flat labels settle the flat kind alone; the mark on the point labels waits for their own
  // data.
  EXPECT_TRUE(tile->PointLabelsRequireBuild());
  EXPECT_EQ(3.0f, tile->GetFlatLabelTextZoomLevel());
}

// A raster request delivers its images one by one; a reload (a raster mode
// switch, a terrain grid change) starts a new round with new textures.
TEST_F(KxMapTileContentTest, RasterReloadsReplaceTheirBytes) {
  auto tile = Tile();
  // Four images with six vertices of 16 bytes each, 384 bytes that stay the same in both rounds.
  const uint32_t vertexBytes = 4 * 6 * 16;
  // Plays one request of four images against the tile and returns the bytes of its textures. The
  // textures are left in the caller's vector, so that their reference counts can be checked later.
  const auto round = [&](uint32_t size, std::vector<std::shared_ptr<KxMapTexture> >& textures) {
    textures.clear();
    uint32_t held = 0;
    // What the request knows about its images between deliveries. An entry later gets its byte
    // size but not its texture, so the tile must keep the texture it was given before.
    std::deque<Raster::Segment> passedOn(4);  // every image without texture yet
    for (uint32_t i = 0; i < 4; ++i) {
      // The widths double from image to image, so the four textures differ in size and a mix-up
      // between them would show in the total.
      textures.push_back(Texture(size << i, size));
      const uint32_t bytes = textures.back()->SizeInBytes();
      std::deque<Raster::Segment> segments = passedOn;
      // Image i is the one segment in this delivery that carries a texture. The others have a null
      // pointer, with a byte size if they were delivered earlier in the round.
      segments[i] = Raster::Segment{i * 6, 6, bytes, textures.back()};
      tile->SetRasterTileRenderData(KxMapRasterTileData::eProviderType_AerialPhotos, RasterData(segments));
      passedOn[i].textureBytes = bytes;  // the request has passed the texture on
      held += bytes;
      // In the second round this must hold from image 0 on: the total is then 384 plus one new
      // texture, so the textures of the first round have to leave with the first delivery and not
      // with the last.
      EXPECT_EQ(vertexBytes + held, tile->SizeInBytes()) << "after image " << i;
    }
    // Earlier images keep their textures.
    const auto stored = tile->GetRasterTileRenderData(KxMapRasterTileData::eProviderType_AerialPhotos);
    // The last delivery carried just the fourth texture, so the other three are found here only if
    // the tile merged them from the deliveries before.
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(textures[i], stored->GetSegments()[i].texture);
    return held;
  };
  std::vector<std::shared_ptr<KxMapTexture> > first;
  std::vector<std::shared_ptr<KxMapTexture> > second;
  round(4, first);
  const uint32_t held = round(8, second);
  EXPECT_EQ(vertexBytes + held, tile->SizeInBytes()) << "the released textures left the total";
  // The one reference left is the one in the vector. A higher count would mean the tile keeps
  // memory that its byte total no longer shows.
  EXPECT_EQ(1, first[0].use_count()) << "the tile let the first round go";

  // Empty data change nothing.
  tile->SetRasterTileRenderData(KxMapRasterTileData::eProviderType_AerialPhotos, nullptr);
  // Null is ignored here, whereas a null passed for the arrows empties their slot.
  EXPECT_EQ(vertexBytes + held, tile->SizeInBytes());
}

// Walks one tile from empty to fully loaded and asks after each step which criteria bits it meets.
// State set in one step stays for the next, and the combined checks at the end depend on that.
TEST_F(KxMapTileContentTest, RenderabilityPerCriterion) {
  auto tile = Tile();
  const auto renderable = [&](uint32_t criteria) { return tile->IsRenderable(eKxMapLoadedCriteria(criteria)); };
  // A new tile meets none of these, neither single bits nor the combinations 0x3 (0x1 and 0x2) and
  // 0x90 (0x10 and 0x80).
  for (uint32_t c : {0x1u, 0x2u, 0x3u, 0x4u, 0x8u, 0x10u, 0x20u, 0x40u, 0x80u, 0x100u, 0x200u, 0x90u})
    EXPECT_FALSE(renderable(c)) << std::hex << c;

  // Roads, areas and both.
  tile->SetOffsetEdgeRenderData(Data<KxMapOffsetEdgeBuilder>(0));
  EXPECT_TRUE(renderable(0x1));
  EXPECT_FALSE(renderable(0x3));
  // Patterned areas satisfy the area bit by themselves; plain areas were not set on this tile.
  tile->SetPatternedPolygonRenderData(Data<KxMapPatternedPolygonBuilder>(0));
  EXPECT_TRUE(renderable(0x2));
  EXPECT_TRUE(renderable(0x3));

  // A route: an empty map counts once the route kind was answered.
  tile->SetTileDataState(eTileDataType_Route, KxMapTile::eState_Loaded);
  EXPECT_TRUE(renderable(0x4));
  // A name with null data makes the route undrawable even though the state is still loaded.
  // Replacing the entry under the same name puts that right.
  tile->SetOffsetRouteRenderData(KxMapCRC("home"), nullptr);
  EXPECT_FALSE(renderable(0x4)) << "an entry without data";
  tile->SetOffsetRouteRenderData(KxMapCRC("home"), Data<KxMapRouteEdgeBuilder>(3));
  EXPECT_TRUE(renderable(0x4));

  // The set is empty, so having been given one is what counts, not what is in it.
  tile->AddLandmarks(std::make_shared<KxMapLandmarks>());
  EXPECT_TRUE(renderable(0x8));

  // Traffic follows what the traffic answer held.
  tile->m_trafficIncidentContent = 1;
  EXPECT_TRUE(renderable(0x200));
  EXPECT_FALSE(renderable(0x100));
  tile->m_trafficFlowContent = 2;
  EXPECT_TRUE(renderable(0x100));

  // Raster kinds: pending is not drawable; failed and not found are; loaded
  // needs every image's texture loaded or failed.
  struct {
    // Ties together the criterion bit, the data kind whose state is looked at, and the provider
    // slot that holds the imagery. A row with the wrong pairing would test the state of one kind
    // against the images of another.
    uint32_t criteria;
    eTileDataType kind;
    Provider provider;
  } raster[] = {{0x10, eTileDataType_Aerial, KxMapRasterTileData::eProviderType_AerialPhotos},
                {0x20, eTileDataType_RasterRoad, KxMapRasterTileData::eProviderType_RasterRoad},
                {0x40, eTileDataType_AerialWithLabels, KxMapRasterTileData::eProviderType_AerialPhotosWithLabels},
                {0x80, eTileDataType_Terrain, KxMapRasterTileData::eProviderType_Heightmap}};
  for (const auto& r : raster) {
    SCOPED_TRACE(testing::Message() << std::hex << r.criteria);
    tile->SetTileDataState(r.kind, KxMapTile::eState_Pending);
    EXPECT_FALSE(renderable(r.criteria));
    tile->SetTileDataState(r.kind, KxMapTile::eState_Failed);
    // Failed counts as drawable so that one image that cannot be had does not hold the tile back.
    EXPECT_TRUE(renderable(r.criteria));
    tile->SetTileDataState(r.kind, KxMapTile::eState_NotFound);
    EXPECT_TRUE(renderable(r.criteria));
    tile->SetTileDataState(r.kind, KxMapTile::eState_Loaded);
    EXPECT_FALSE(renderable(r.criteria)) << "no imagery yet";
    // Built without a bitmap and not initialised, so it is neither loaded nor failed.
    auto unloaded = std::make_shared<KxMapTexture>(m_device, KxMapTexture::eMipPolicy_Disable,
                                                   Kx::Graphics::eSamplerAddressMode_Clamp, false);
    tile->SetRasterTileRenderData(r.provider, RasterData({Raster::Segment{0, 6, 0, nullptr}}));
    EXPECT_FALSE(renderable(r.criteria)) << "an image without texture";
    tile->SetRasterTileRenderData(r.provider, RasterData({Raster::Segment{0, 6, 64, unloaded}}));
    EXPECT_FALSE(renderable(r.criteria)) << "a texture still uploading";
    // The tile already holds this texture when it fails. The answer changes without another call
    // on the tile, so renderability has to be worked out from the texture's present state and not
    // stored when the data are set.
    unloaded->SetFailed();
    EXPECT_TRUE(renderable(r.criteria));
    // Leaves this kind loaded and drawable, which the combined criteria after the loop rely on.
    tile->SetRasterTileRenderData(r.provider, RasterData({Raster::Segment{0, 6, 64, Texture(2, 2)}}));
    EXPECT_TRUE(renderable(r.criteria));
  }

  // A combined raster criterion needs every part; route and landmark bits
  // take no part in it.
  EXPECT_TRUE(renderable(0x90 | 0x3 | 0x100 | 0x200 | 0x400));
  // Just the aerial half goes back to pending: 0x90 fails on its 0x10 part, while 0x80 still
  // passes by itself.
  tile->SetTileDataState(eTileDataType_Aerial, KxMapTile::eState_Pending);
  EXPECT_FALSE(renderable(0x90));
  EXPECT_TRUE(renderable(0x80 | 0x4 | 0x8));
}

// The scale is linear from -80 m to 4412 m, a span of 4492 m, so one half gives -80 + 2246 = 2166.
TEST(KxMapTileElevation, NormalizedValuesInMetres) {
  EXPECT_FLOAT_EQ(-80.0f, NormalizedValueToElevation(0.0f));
  EXPECT_FLOAT_EQ(4412.0f, NormalizedValueToElevation(1.0f));
  EXPECT_FLOAT_EQ(2166.0f, NormalizedValueToElevation(0.5f));
}

// Takes a heightmap the whole way from PNG bytes to heights at a point, the tile's range and mesh
// vertices. The four samples differ, so a flipped row or swapped column gives a wrong height.
TEST_F(KxMapTileContentTest, ElevationFromARealHeightmap) {
  // A 16-bit grey PNG, rows north first: north-west 30000, north-east 60000,
  // south-west 1000, south-east 20000.
  Kx::Test::PngImageSpec spec;
  spec.width = 2;
  spec.height = 2;
  spec.colorType = PNG_COLOR_TYPE_GRAY;
  spec.bitDepth = 16;
  // PNG stores 16-bit samples with the high byte first: 30000 is 0x7530 and goes in as 0x75, 0x30.
  for (uint16_t sample : {30000, 60000, 1000, 20000}) spec.rows.insert(spec.rows.end(), {uint8_t(sample >> 8), uint8_t(sample)});
  const Kx::Test::Bytes png = Kx::Test::MakePng(spec);
  KxImageResult decoded = KxDecodeImage(Kx::Test::ToArray(png), uint32_t(png.size()), false);
  // Has to stop the test on failure, because the decoded image is dereferenced on the next line.
  ASSERT_EQ(eKxImageStatus_Success, decoded.first);
  // Works on the decoded bitmap in place, so it comes before the texture is made from that bitmap.
  KxMapTextureLoader::AdjustTerrainFormat(*decoded.second, eTileDataType_Terrain);
  auto heightmap = std::make_shared<KxMapTexture>(m_device, decoded.second, KxMapTexture::eMipPolicy_Disable,
                                                  Kx::Graphics::eSamplerAddressMode_Clamp, true);

  auto tile = Tile(QuadCoord(70000u, 80000u, 17u));
  // Vertex 0 stays zeroed and stands for the south-west corner of the terrain. Vertex 1 is the
  // north-east corner, with a third coordinate of 1 to mark it as skirt.
  auto grid = std::make_shared<std::vector<KxMapTile::ElevationVertex> >(2);
  (*grid)[1].SetCoord(0, 1.0f);
  (*grid)[1].SetCoord(1, 1.0f);
  (*grid)[1].SetCoord(2, 1.0f);  // a skirt vertex
  const Kx::math::Point3<double> southWest = tile->GetOrigin();
  const Kx::math::Point3<double> northEast(southWest[0] + tile->GetTileSize(), southWest[1] + tile->GetTileSize(), 0);

  // Nothing before the heightmap has loaded.
  tile->SetRasterTileRenderData(KxMapRasterTileData::eProviderType_Heightmap,
                                RasterData({Raster::Segment{0, 6, 8, heightmap}}));
  // Before Init the tile answers with 0, null and false instead of failing. The null buffer must
  // not be remembered for this grid, since the same call has to give a real one further down.
  EXPECT_EQ(0.0f, tile->ElevationAtPoint(southWest));
  EXPECT_EQ(nullptr, tile->GetElevationVBO(m_device, grid));
  float lowest = 0;
  float highest = 0;
  EXPECT_FALSE(tile->GetMinAndMaxElevation(lowest, highest));

  heightmap->Init();
  ASSERT_TRUE(heightmap->IsLoaded());
  // The divisor is 65536, not 65535. For sample 60000 the two differ by about 0.06 m, more than
  // the tolerance of 0.01 allows. Sample 1000 comes to about -11.46 m and 60000 to about 4032.55
  // m.
  const auto metres = [](double sample) { return -80.0 + sample / 65536.0 * 4492.0; };
  // Heights at a point come back in global units, whose length per metre changes with latitude, so
  // they are converted back at the latitude of that same point.
  const auto inMetres = [](float global, const Kx::math::Point3<double>& at) {
    return global / Kx::math::metersToGlobalAtLat(1.0f, Kx::math::globalToLat(at));
  };
  // The origin is the southern corner while the image starts with its northern row, so the lookup
  // must turn the rows round to find 1000 here and not 30000.
  EXPECT_NEAR(metres(1000), inMetres(tile->ElevationAtPoint(southWest), southWest), 0.01);
  EXPECT_NEAR(metres(60000), inMetres(tile->ElevationAtPoint(northEast), northEast), 0.01);

  // The range is worked out by this call and then read by the getter. It is in plain metres,
  // unlike the height at a point.
  tile->CalculateMinAndMaxElevation();
  ASSERT_TRUE(tile->GetMinAndMaxElevation(lowest, highest));
  EXPECT_NEAR(metres(1000), lowest, 0.01);
  EXPECT_NEAR(metres(60000), highest, 0.01);

  const auto& vbo = tile->GetElevationVBO(m_device, grid);
  ASSERT_NE(nullptr, vbo);
  ASSERT_EQ(2u, vbo->Count());
  // The mesh uses one scale for the whole tile, taken at the latitude of its centre, and not one
  // for each vertex.
  const float perMetre = Kx::math::metersToGlobalAtLat(1.0f, Kx::math::globalToLat(tile->GetTileId().GetBounds().center));
  const auto& heights = *vbo->GetVertices();
  EXPECT_NEAR(metres(1000) * perMetre, heights[0].GetCoord(2), 1e-3);
  // A skirt vertex takes the terrain height at its place and drops by 3/128 of the tile's side,
  // about 2.3 percent. That hides gaps towards neighbours whose edges lie at other heights.
  EXPECT_NEAR(metres(60000) * perMetre - 3.0 * tile->GetTileSize() / 128.0, heights[1].GetCoord(2), 1e-3)
      << "skirt vertices hang below the terrain";
  EXPECT_EQ(1.0f, heights[1].GetCoord(0));
  EXPECT_EQ(vbo, tile->GetElevationVBO(m_device, grid)) << "built once per grid size";
}

TEST_F(KxMapTileContentTest, AnnotationLayersAsRequested) {
  auto tile = Tile();
  tile->SetTileDataState(eTileDataType_Annotation, KxMapTile::eState_Loaded);
  tile->RequestAnnotationLayers({eKxMapLayer(4), eKxMapLayer(7)});
  // Asking for layers takes a loaded tile back to not loaded, so that the annotations are fetched
  // again.
  EXPECT_EQ(KxMapTile::eState_NotLoaded, tile->GetTileDataState(eTileDataType_Annotation));
  EXPECT_EQ((std::set<eKxMapLayer>{eKxMapLayer(4), eKxMapLayer(7)}), tile->GetDirtyAnnotationLayers());
  // Requests add up until they are answered; replacing the set would lose layers 4 and 7.
  tile->RequestAnnotationLayers({eKxMapLayer(9)});
  EXPECT_EQ((std::set<eKxMapLayer>{eKxMapLayer(4), eKxMapLayer(7), eKxMapLayer(9)}), tile->GetDirtyAnnotationLayers());
  tile->RequestAnnotationLayers({});
  EXPECT_EQ(KxMapTile::eState_NotLoaded, tile->GetTileDataState(eTileDataType_Annotation));
  // An empty set stands for all layers here, so the set alone does not tell that request from
  // having no request at all.
  EXPECT_TRUE(tile->GetDirtyAnnotationLayers().empty()) << "all layers";
  tile->RequestAnnotationLayers({eKxMapLayer(2)});
  EXPECT_TRUE(tile->GetDirtyAnnotationLayers().empty()) << "all layers already include it";

  // States past pending forget the request; not loaded and pending keep it.
  for (auto state : {KxMapTile::eState_NotLoaded, KxMapTile::eState_Pending, KxMapTile::eState_Loaded,
                     KxMapTile::eState_NotFound, KxMapTile::eState_Failed, KxMapTile::eState_Stale}) {
    // Loaded comes first to forget the request left by the pass before. Otherwise the request for
    // all layers made above would swallow layer 5 and the set would stay empty.
    tile->SetTileDataState(eTileDataType_Annotation, KxMapTile::eState_Loaded);
    tile->RequestAnnotationLayers({eKxMapLayer(5)});
    tile->SetTileDataState(eTileDataType_Annotation, state);
    // Relies on the order of the enum: not loaded and pending come before loaded, the other states
    // after it.
    EXPECT_EQ(state < KxMapTile::eState_Loaded, !tile->GetDirtyAnnotationLayers().empty()) << state;
  }
}

// Icons belong to a layer and are cleared with it, while labels are cleared by kind. Both ways
// must leave the rest of the tile's objects alone.
TEST_F(KxMapTileContentTest, CullObjectListsAndLayerClears) {
  auto tile = Tile();
  const auto object = [](eKxMapLayer layer) {
    auto o = std::make_shared<KxMapFlatPointCullObject>(Kx::math::Point3<double>(0, 0, 0), 1.0f, "");
    o->SetAnnotationLayer(layer);
    o->SetImmunityEnabled(true);
    o->AddRect(Kx::math::OrientedBoundingRect<float>(Kx::math::Point<3, float>(0, 0, 0),
                                                     Kx::math::Point<3, float>(1, 1, 0)));
    return o;
  };
  auto poi = object(eKxMapLayer(3));
  auto other = object(eKxMapLayer(8));
  // The layer is given to the tile here as well as set on the object, and the two must agree.
  tile->AddBillboardIconCullObject(poi, 0, eKxMapLayer(3), 0);
  tile->AddBillboardIconCullObject(other, 1, eKxMapLayer(8), 0);
  auto label = object(eKxMapLayer_NoLayer);
  tile->AddFlatLabelCullObject(label);
  tile->AddPointLabelCullObject(object(eKxMapLayer_NoLayer));
  tile->AddBillboardLabelCullObject(object(eKxMapLayer_NoLayer));
  EXPECT_EQ(5u, tile->GetCullObjectCount());

  tile->ClearAnnotationLayer(eKxMapLayer(3));
  // The test still holds the object after the tile has dropped it, as a view might, so the object
  // itself has to say that it is no longer to be shown.
  EXPECT_FALSE(poi->IsEnabled());
  EXPECT_TRUE(other->IsEnabled());
  EXPECT_EQ(1u, tile->GetBillboardIconCullObjects()->size());

  // Keeps the list itself alive across the clear. The tile has to put a new list in its place,
  // because emptying the shared one would change it under a reader who is walking it.
  const auto oldList = tile->GetFlatLabelCullObjects();
  tile->ClearFlatLabelCullObjects();
  EXPECT_TRUE(label->IsRemoved());
  EXPECT_FALSE(other->IsRemoved());
  EXPECT_EQ(1u, oldList->size()) << "holders of the old list keep it";
  EXPECT_TRUE(tile->GetFlatLabelCullObjects()->empty());
  // Of the five objects one icon and one flat label are gone; the other icon, the point label and
  // the billboard label remain.
  EXPECT_EQ(3u, tile->GetCullObjectCount());
}

// A tile's icons come from several builders whose deliveries race: where a
// view walks each icon follows its kind, layer and index, whichever builder
// delivered first and however often a layer was cleared and filled again.
TEST_F(KxMapTileContentTest, IconsTakeTheirWalkingPlacesFromWhatTheyAre) {
  struct Icon {
    uint32_t kind;
    int layer;
    uint32_t index;
  };
  // The first two icons differ only in their index and the last two only in their layer, so a
  // place that left out either would give equal neighbours.
  const std::vector<Icon> icons = {{0, 3, 0}, {0, 3, 1}, {1, 8, 0}, {1, -1, 0}};
  // The walking place of each icon added in `order`; with `refill`, layer 3
  // is then cleared and its icons added again.
  auto places = [&](const std::vector<size_t>& order, bool refill) {
    // A new tile for each run, so that no order of arrival carries over from the run before.
    auto tile = Tile();
    std::vector<KxMapCullObject::WalkPlace> walk(icons.size());
    auto add = [&](size_t i) {
      auto object = std::make_shared<KxMapFlatPointCullObject>(Kx::math::Point3<double>(0, 0, 0), 1.0f, "");
      object->SetTileSpecific(tile->GetTileId().GetQuadCoord());
      tile->AddBillboardIconCullObject(object, icons[i].kind, eKxMapLayer(icons[i].layer), icons[i].index);
      // Stored by the icon's position in the list and not by its turn, which lets runs in
      // different orders be compared directly. A refill overwrites the places of layer 3 with
      // those of the new objects.
      walk[i] = object->GetWalkPlace();
    };
    for (size_t i : order) add(i);
    if (refill) {
      tile->ClearAnnotationLayer(eKxMapLayer(3));
      for (size_t i : order) {
        if (icons[i].layer == 3) add(i);
      }
    }
    return walk;
  };
  const auto inOrder = places({0, 1, 2, 3}, false);
  // Guards the comparisons below, which would also pass if all icons got one and the same place.
  for (size_t i = 0; i + 1 < inOrder.size(); ++i) EXPECT_NE(inOrder[i], inOrder[i + 1]) << i;
  EXPECT_EQ(places({3, 2, 1, 0}, false), inOrder);
  // Icons 0 and 1 are added again when 2 and 3 are already there, and must still get the places
  // they have in a plain run.
  EXPECT_EQ(places({2, 0, 3, 1}, true), inOrder) << "a layer cleared and filled again";
}

TEST_F(KxMapTileContentTest, DynamicTexturesLandmarksAndTheirReferences) {
  auto tile = Tile();
  using Info = KxMapBillboardIconBuilder::IconTextureInfo;
  auto kept = std::make_shared<Info>();
  auto dropped = std::make_shared<Info>();
  tile->AddDynamicTexture(7, kept);
  tile->AddDynamicTexture(7, kept);
  tile->AddDynamicTexture(7, dropped);
  // This was the last strong reference, so the tile now has an expired entry under id 7 that the
  // update below must step over.
  dropped.reset();
  auto ignored = std::make_shared<Info>();
  // Id 0 takes no part: the parameters sent to it below leave this icon's name empty.
  tile->AddDynamicTexture(0, ignored);

  KxMapAnnotationParams params(m_tiles.conf, "annotations.default", 0);
  params.SetIconName("flag.png").SetTexCoordLeft(0.25).SetTexCoordBottom(0.5).SetTexCoordRight(0.75).SetTexCoordTop(1.0);
  // Copies the name and the four texture edges into the icons still alive under this id, so icons
  // built before the image was known are completed afterwards.
  tile->SetDynamicTextureInfo(7, params);
  tile->SetDynamicTextureInfo(0, params);
  EXPECT_EQ("flag.png", kept->iconName);
  EXPECT_EQ(0.25f, kept->left);
  EXPECT_EQ(0.5f, kept->bottom);
  EXPECT_EQ(0.75f, kept->right);
  EXPECT_EQ(1.0f, kept->top);
  EXPECT_EQ("", ignored->iconName);
  EXPECT_EQ(1, kept.use_count()) << "the tile holds icons weakly";

  auto set = std::make_shared<KxMapLandmarks>();
  tile->AddLandmarks(set);
  tile->AddLandmarks(set);
  // Adding the same set again is ignored; a second entry would have the tile handle the same
  // landmarks twice.
  EXPECT_EQ(1u, tile->GetLandmarks().size());
  set->SetAnimationStatus(true, true);
  tile->UpdateTimer(0.25f, 1);
  tile->UpdateTimer(0.25f, 1);
  EXPECT_FLOAT_EQ(0.5f, set->GetAnimationParam()) << "one step per frame";

  tile->SetLandmarkRef(1, 2, 3);
  // The repeated reference takes no slot, so index 1 is (4, 5, 6) and index 2 is already past the
  // end.
  tile->SetLandmarkRef(1, 2, 3);
  tile->SetLandmarkRef(4, 5, 6);
  // Start values that no stored reference uses, which shows whether a call has written to them.
  int a = -1, b = -1, c = -1;
  EXPECT_TRUE(tile->GetLandmarkRef(1, a, b, c));
  EXPECT_EQ(4, a);
  EXPECT_EQ(6, c);
  EXPECT_FALSE(tile->GetLandmarkRef(2, a, b, c));
  // A negative index is refused like one past the end, and the outputs keep the values of the last
  // successful call.
  EXPECT_FALSE(tile->GetLandmarkRef(-1, a, b, c));
  EXPECT_EQ(4, a) << "left alone";
}

}  // namespace
