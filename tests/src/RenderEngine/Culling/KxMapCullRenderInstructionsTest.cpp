// Render instructions from one frame's culling: what each generator emits
// for tiles and annotations whose cull objects are shown, in which order,
// and what it leaves out. Buffers are made without a device and never drawn.
#include "RenderEngine/Culling/KxMapCullRenderInstructions.h"

#include <gtest/gtest.h>

#include <vector>

#include "CullTestObjects.h"
#include "RenderEngine/Builders/KxMap3DModelBuilder.h"
#include "RenderEngine/Builders/KxMapFlatFeatureLabelBuilder.h"
#include "RenderEngine/Builders/KxMapRenderData.h"
#include "RenderEngine/Overlays/KxMapAnnotationModel.h"
#include "RenderEngine/Gpu/KxMapTexture.h"
#include "RenderEngine/Gpu/KxBitmap.h"
#include "support/CameraFixture.h"
#include "support/CameraManagerFixture.h"
#include "support/GlesDeviceFixture.h"
#include "support/TestTiles.h"

using Kx::Test::Place;
using Kx::Test::RectObject;

namespace {

using Vertices = std::vector<KxMapLabelVertex>;
using BillboardData = KxMapRenderData<KxMapBillboardLabelBuilder>;
using IconData = KxMapRenderData<KxMapBillboardIconBuilder>;
using FlatData = KxMapRenderData<KxMapFlatFeatureLabelBuilder>;

// A shown (or culled) object with its presentation in the map.
std::shared_ptr<KxMapCullObject> Object(KxMapCullPresentationMap& presentations, bool visible = true) {
  auto object = RectObject(0, 0, 1, 1);
  auto presentation = Place(object);
  presentation->SetCulled(!visible);
  // One step of 10 runs a transition with a duration of up to 10 to its end, so the object is
  // fully shown or fully hidden before a generator looks at it.
  presentation->UpdateTransition(Kx::Test::MakeTestCamera(), 10.0f);
  // The key is the object itself, the same pointer a segment holds as its cullObject; that is how
  // a generator gets from a segment to its presentation.
  presentations[object] = presentation;
  return object;
}

// Holds what one culled frame consists of. Object() enters a cull object with its presentation in
// the map, Tile() puts a tile in a render set, and MakeData() wraps segments as render data for
// the tile. A test then passes the sets and the map to a generator and compares what comes out by
// object or by buffer.
class CullRenderInstructionsTest : public ::testing::Test {
 protected:
  std::shared_ptr<KxMapCullObject> Object(bool visible = true) { return ::Object(presentations, visible); }
  // Takes the set by reference and makes it on first use, so a test can start from a null pointer.
  // A second call with the same x replaces the entry in the set. The number of views is the number
  // of render instructions the tile gets, 2 for a tile seen twice in one frame.
  std::shared_ptr<KxMapTile> Tile(std::shared_ptr<KxMapRenderSet>& set, uint32_t x, int views = 1) {
    if (!set) set = std::make_shared<KxMapRenderSet>();
    const Kx::math::QuadCoord qc(x, 0u, 12u);
    auto tile = tiles.Make(qc);
    (*set)[qc] = std::make_pair(tile, std::make_shared<std::list<RenderInstruction>>());
    for (int i = 0; i < views; ++i)
      (*set)[qc].second->push_back(RenderInstruction(cameras, KxMapTileQuadNode::eCameraVisibility_Master, {}));
    return tile;
  }
  // Data stands only in a nested name of the parameter, from which it can't be deduced, so callers
  // must name it, as in MakeData<IconData>. The null pointer takes the place of the device.
  template <typename Data>
  static std::shared_ptr<Data> MakeData(const std::shared_ptr<typename Data::Segments>& segments, size_t vertices) {
    return std::make_shared<Data>(nullptr, segments, std::make_shared<Vertices>(vertices));
  }

  KxMapCullPresentationMap presentations;
  Kx::Test::TestTiles tiles;
  std::shared_ptr<KxMapCameraManager> cameras{Kx::Test::MakeCameraManager(Kx::Test::MakeViewConf()).release()};
};

TEST_F(CullRenderInstructionsTest, BillboardLabelsOncePerTileWithVisibleTextsOnDrawableBoards) {
  std::shared_ptr<KxMapRenderSet> roads, vectors;
  // A tile in both sets comes once, where the always-loaded set has it.
  auto shared = Tile(vectors, 1);
  // Made by hand, because the next line dereferences the set before Tile() gets to make it.
  roads = std::make_shared<KxMapRenderSet>();
  (*roads)[Kx::math::QuadCoord(1u, 0u, 12u)] = (*vectors)[Kx::math::QuadCoord(1u, 0u, 12u)];
  auto roadOnly = Tile(roads, 0);

  using Builder = KxMapBillboardLabelBuilder;
  // Both tiles use these segments. A text finds its board by signIndex, its place in the
  // billboards: board 0 has 30 vertices, board 1 has none. The texts take six vertices each from
  // 60 on, so the last one, at 84, ends at 90, the size of the buffer.
  auto segments = std::make_shared<Builder::Segments>();
  segments->billboards = std::make_shared<std::deque<Builder::BillboardSegment>>();
  segments->billboards->push_back({0, 30, "board"});
  segments->billboards->push_back({30, 0, "empty"});
  segments->texts = std::make_shared<std::deque<Builder::TextSegment>>();
  auto text = [&](int32_t sign, const std::shared_ptr<KxMapCullObject>& object, uint32_t first) {
    Builder::TextSegment t;
    t.signIndex = sign;
    t.cullObject = object;
    t.textFirst = first;
    t.textCount = 6;
    segments->texts->push_back(t);
  };
  const auto onBoard = Object(), noBoard = Object();
  text(0, onBoard, 60);
  text(1, Object(), 66);   // a board of no vertices is not drawn
  text(-1, noBoard, 72);   // no board: drawn with an empty one
  // Culled: board 0 could be drawn, but the hidden object keeps its text out.
  text(0, Object(false), 78);
  text(7, Object(), 84);   // a board index outside the boards adds nothing
  shared->SetBillboardLabelRenderData(MakeData<BillboardData>(segments, 90), nullptr);
  // The same segments as on the other tile, so if the vertex count were ignored, a second
  // instruction would come out.
  roadOnly->SetBillboardLabelRenderData(MakeData<BillboardData>(segments, 0), nullptr);  // no vertices

  // Starts with one empty element: the size of 1 expected below also shows that the generator
  // clears the list before filling it.
  KxMapBillboardLabelInstructionList out(1);
  GenerateBillboardRenderInstructions(roads, vectors, presentations, out);
  ASSERT_EQ(1u, out.size());
  const auto& subs = out.front()->SubInstructions();
  // Of the five texts two remain, in the order they were added: the one on board 0 and the one
  // with index -1. Each entry pairs the presentation with its board and text.
  ASSERT_EQ(2u, subs.size());
  EXPECT_EQ(onBoard, subs.front().first->CullObjectModel());
  EXPECT_EQ("board", subs.front().second.first.iconName);
  EXPECT_EQ(60u, subs.front().second.second.textFirst);
  EXPECT_EQ(noBoard, subs.back().first->CullObjectModel());
  EXPECT_EQ("", subs.back().second.first.iconName);
  EXPECT_EQ(0u, subs.back().second.first.count);
}

TEST_F(CullRenderInstructionsTest, IconsByLayerThenTileAndTextOnlyEntries) {
  std::shared_ptr<KxMapRenderSet> roads;
  using Builder = KxMapBillboardIconBuilder;
  // Keeps the render data in the order of the calls to icons(), so data[2] is the buffer of the
  // third call. The expected orders below rely on this, and a new call in between would shift the
  // indices.
  std::vector<std::shared_ptr<IconData>> data;
  // Builds a buffer of 18 vertices: icon 0 takes 0 to 5, icon 1 has none, and the texts share 12
  // to 17. Each pair gives a text its icon index and texture info, and each text gets a shown
  // object of its own, so what is left out is left out because of its icon.
  auto icons = [&](const std::vector<std::pair<int32_t, std::shared_ptr<Builder::IconTextureInfo>>>& texts) {
    auto segments = std::make_shared<Builder::Segments>();
    segments->icons = std::make_shared<std::deque<Builder::IconSegment>>();
    segments->icons->push_back({0, 6});
    segments->icons->push_back({6, 0});
    segments->texts = std::make_shared<std::deque<Builder::TextSegment>>();
    for (const auto& t : texts) {
      Builder::TextSegment segment;
      segment.iconIndex = t.first;
      segment.iconTextureInfo = t.second;
      segment.cullObject = Object();
      segment.textFirst = 12;
      segment.textCount = 6;
      segments->texts->push_back(segment);
    }
    data.push_back(MakeData<IconData>(segments, 18));
    return data.back();
  };
  auto named = std::make_shared<Builder::IconTextureInfo>();
  named->iconName = "poi";
  Tile(roads, 0)->SetTextIconRenderData(eKxMapLayer(5), icons({{0, named}}));
  Tile(roads, 1)->SetTextIconRenderData(eKxMapLayer(5), icons({{0, named}}));
  Tile(roads, 2)->SetTextIconRenderData(eKxMapLayer(3), icons({{0, named}}));
  // Icon of no vertices: nothing; index -1: text only; no texture info:
  // text only; a named icon outside the icons: nothing.
  Tile(roads, 3)->SetTextIconRenderData(eKxMapLayer(7), icons({{1, named}, {-1, named}, {0, nullptr}, {9, named}}));

  KxMapBillboardIconInstructionList out;
  GenerateTextIconRenderInstructions(roads, presentations, out);
  // One instruction for each tile's buffer. Layer 3 comes first though its tile was added third,
  // then the two tiles of layer 5 in tile order, then layer 7: data 2, 0, 1, 3.
  ASSERT_EQ(4u, out.size());
  std::vector<std::shared_ptr<KxMapLabelVBO>> order;
  for (const auto& instruction : out) order.push_back(instruction->VBO());
  EXPECT_EQ((std::vector<std::shared_ptr<KxMapLabelVBO>>{data[2]->GetVBO(), data[0]->GetVBO(), data[1]->GetVBO(),
                                                          data[3]->GetVBO()}),
            order);
  EXPECT_EQ(0u, out.front()->IconInstructions().front().iconFirst);
  EXPECT_EQ(6u, out.front()->IconInstructions().front().iconCount);
  const auto& textOnly = out.back()->IconInstructions();
  // Two of the four texts remain, those with index -1 and with no texture info. The latter points
  // at icon 0, which has six vertices, yet its iconCount must be 0.
  ASSERT_EQ(2u, textOnly.size());
  for (const auto& entry : textOnly) {
    EXPECT_EQ(KxMapBillboardIconRenderInstruction::kNoIcon, entry.iconFirst);
    EXPECT_EQ(0u, entry.iconCount);
    EXPECT_EQ(6u, entry.textCount);
  }
  // The list still holds the four instructions from above, so an empty one shows that this
  // generator clears it as well.
  GenerateIncidentIconRenderInstructions(roads, roads, nullptr, presentations, out);
  EXPECT_TRUE(out.empty()) << "the tiles hold no annotation icons";

  // The icons of the annotation data: a traffic layer's where the tile's
  // incidents are drawn, the source's own layers on every tile of the scene.
  Tile(roads, 0)->SetAnnotationIconRenderData(eKxMapLayer(3), icons({{0, named}}));
  // This tile stays out of the incident set made next, so its icons can come only by way of the
  // scene's tiles.
  Tile(roads, 1)->SetAnnotationIconRenderData(eKxMapLayer(5), icons({{0, named}}));
  std::shared_ptr<KxMapRenderSet> incidents = std::make_shared<KxMapRenderSet>();
  (*incidents)[Kx::math::QuadCoord(0u, 0u, 12u)] = (*roads)[Kx::math::QuadCoord(0u, 0u, 12u)];
  const auto drawn = [&](const std::shared_ptr<KxMapRenderSet>& incidentSet) {
    GenerateIncidentIconRenderInstructions(incidentSet, roads, nullptr, presentations, out);
    std::vector<std::shared_ptr<KxMapLabelVBO>> buffers;
    for (const auto& instruction : out) buffers.push_back(instruction->VBO());
    return buffers;
  };
  // With tile 0 in the incident set its layer 3 icons, data[4], come before the layer 5 icons of
  // tile 1, data[5]. Without an incident set layer 3 drops out and layer 5 stays.
  EXPECT_EQ((std::vector<std::shared_ptr<KxMapLabelVBO>>{data[4]->GetVBO(), data[5]->GetVBO()}), drawn(incidents));
  EXPECT_EQ((std::vector<std::shared_ptr<KxMapLabelVBO>>{data[5]->GetVBO()}), drawn(nullptr));
}

TEST_F(CullRenderInstructionsTest, FlatLabelsOncePerObjectAndBuffersWithoutVisibleLabelsStay) {
  std::shared_ptr<KxMapRenderSet> roads;
  auto segments = std::make_shared<KxMapFlatFeatureLabelBuilder::Segments>();
  auto add = [&](const std::shared_ptr<KxMapCullObject>& object, uint32_t first) {
    auto segment = std::make_shared<KxMapFlatFeatureLabelBuilder::Segment>();
    segment->cullObject = object;
    segment->first = first;
    segment->count = 12;
    segments->push_back(segment);
  };
  const auto shown = Object();
  add(shown, 0);
  add(shown, 12);  // a second copy of the same object: the first counts
  add(Object(false), 24);
  // Two views of the tile, and below the same set is passed twice: neither may add the label
  // again.
  auto seenTwice = Tile(roads, 0, 2);
  auto flat = MakeData<FlatData>(segments, 36);
  seenTwice->SetFlatLabelRenderData(flat, nullptr, 14.0f);
  // Skips the two copies of the shown object and keeps the third segment, whose object is culled.
  auto hiddenSegments = std::make_shared<KxMapFlatFeatureLabelBuilder::Segments>(segments->begin() + 2, segments->end());
  auto point = MakeData<FlatData>(hiddenSegments, 12);
  seenTwice->SetPointLabelRenderData(point, nullptr);

  KxMapCullRenderInstructions instructions;
  GenerateFlatLabelRenderInstructions(roads, roads, presentations, instructions);
  ASSERT_EQ(1u, instructions.FlatLabelRenderInstructions().size());
  const auto& labels = instructions.FlatLabelRenderInstructions().at(flat->GetVBO());
  ASSERT_EQ(1u, labels.size());
  // 0 is the start of the first copy; 12 would mean that the second one had replaced it.
  EXPECT_EQ(0u, labels.begin()->first);
  // The buffer must have an entry even with no label to show. This is asserted first because at()
  // throws on a missing key.
  ASSERT_EQ(1u, instructions.FlatPointLabelRenderInstructions().count(point->GetVBO()));
  EXPECT_TRUE(instructions.FlatPointLabelRenderInstructions().at(point->GetVBO()).empty());
}

// Unlike the label tests, these need the fixture's device, since the model textures are made with
// it.
class ModelInstructionsTest : public Kx::Test::GlesDeviceFixture {};

TEST_F(ModelInstructionsTest, ModelsWithLoadedTexturesAndTheVehicleLayerOnlyWithTheCar) {
  KxMapCullPresentationMap presentations;
  // The annotation and its segments must share one cull object, the one entered in the map. A
  // bitmap of 4 by 4 pixels with 4 bytes each is enough for a texture; without Init() it counts as
  // still loading.
  auto model = [&](eKxMapLayer layer, bool loaded) {
    auto annotation = std::make_shared<KxMapAnnotationModel>(Kx::math::Point3<double>(), layer);
    auto segments = std::make_shared<KxMap3DModelBuilder::Segments>();
    std::vector<uint8_t> pixels(4 * 4 * 4, 255);
    auto bitmap = std::make_shared<KxBitmap>(pixels.data(), uint32_t(pixels.size()), 4, 4,
                                             Kx::Graphics::eColorFormat_RGBA, std::vector<uint32_t>{0});
    segments->texture = std::make_shared<KxMapTexture>(m_device, bitmap, KxMapTexture::eMipPolicy_Disable,
                                                       Kx::Graphics::eSamplerAddressMode_Clamp, false);
    if (loaded) segments->texture->Init();
    segments->cull_object = Object(presentations);
    annotation->SetCullObject(segments->cull_object);
    annotation->SetRenderData(std::make_shared<KxMapAnnotationModel::RenderData>(nullptr, segments,
                                                                                 std::make_shared<Vertices>(3)));
    return annotation;
  };
  KxMapAnnotationModelLayers models;
  const auto car = model(eKxMapLayer_Vehicle, true);
  models[eKxMapLayer_Vehicle].insert(car);
  models[eKxMapLayer(2)].insert(model(eKxMapLayer(2), false));
  KxMapModelInstructionList out;
  // Both models are left out, each for its own reason: the car's texture is loaded but the flag is
  // false, and the model on layer 2 has no loaded texture.
  GenerateModelRenderInstructions(presentations, models, false, out);
  EXPECT_TRUE(out.empty()) << "no car, and a texture still loading";
  GenerateModelRenderInstructions(presentations, models, true, out);
  // The flag brings in the vehicle layer alone; the model on layer 2 still waits for its texture.
  ASSERT_EQ(1u, out.size());
  EXPECT_EQ(car->GetCullObject(), out.front()->Presentation()->CullObjectModel());
  EXPECT_EQ(car->GetRenderData()->GetVBO(), out.front()->VBO());
}

}  // namespace
