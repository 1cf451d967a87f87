// The spatial-index cull system over frames: greedy admission of a tile's
// flat labels in segment order, last frame's labels first, tiles leaving
// the road set, transitions stepped once a frame; and TryAdd on turned and
// spanning labels.
#include "RenderEngine/Culling/KxMapSICullSystem.h"

#include <gtest/gtest.h>

#include <vector>

#include "CullTestObjects.h"
#include "RenderEngine/Builders/KxMapFlatFeatureLabelBuilder.h"
#include "RenderEngine/Builders/KxMapRenderData.h"
#include "RenderEngine/Camera/ViewShowConfig.h"
#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Culling/KxMapCullRenderInstructions.h"
#include "RenderEngine/Spatial/QuadTreeSpatialIndex.h"
#include "support/CameraManagerFixture.h"
#include "support/TestTiles.h"

using Kx::Test::Place;
using Kx::Test::RectObject;

namespace {

using Presentation = std::shared_ptr<KxMapCullObjectPresentation>;
using FlatData = KxMapRenderData<KxMapFlatFeatureLabelBuilder>;
using Objects = std::vector<std::shared_ptr<KxMapCullObject>>;

// Each test gets its own system and road set. The system carries admitted labels from one Frame()
// to the next, so a test edits roadSet between calls and then checks what the following frame
// keeps, drops or adds.
class SICullTest : public ::testing::Test {
 protected:
  SICullTest()
      : conf(Kx::Test::MakeViewConf()),
        cameras(Kx::Test::MakeCameraManager(conf).release()),
        show(conf),
        roadSet(std::make_shared<KxMapRenderSet>()),
        system(conf, cameras, nullptr, nullptr) {}

  // A flat label of the tile at q spanning (x0, y0)-(x1, y1) on screen.
  static std::shared_ptr<KxMapCullObject> Label(const Kx::math::QuadCoord& q, float x0, float y0, float x1, float y1,
                                                float priority = 1.0f) {
    auto object = RectObject(x0, y0, x1, y1, priority);
    object->SetTileSpecific(q);
    return object;
  }
  // The tile at q in the road set with these labels, seen by `views`
  // cameras.
  std::shared_ptr<FlatData> SetTile(const Kx::math::QuadCoord& q, const Objects& labels, int views = 1) {
    // Calling this again for the same q replaces the tile and its instructions and brings a new
    // buffer, even when the labels are the same objects. Keep the returned data: its VBO is the
    // key under which a frame's result lists these labels.
    auto tile = tiles.Make(q);
    auto segments = std::make_shared<KxMapFlatFeatureLabelBuilder::Segments>();
    for (size_t i = 0; i < labels.size(); ++i) {
      auto segment = std::make_shared<KxMapFlatFeatureLabelBuilder::Segment>();
      segment->cullObject = labels[i];
      // Each label owns its own run of 12, so label 0 starts at 0, label 1 at 12 and label 2 at
      // 24.
      segment->first = uint32_t(12 * i);
      segment->count = 12;
      segments->push_back(segment);
    }
    // The extra vertex keeps the buffer from being empty when there are no labels; two labels give
    // 25 vertices.
    auto data = std::make_shared<FlatData>(nullptr, segments,
                                           std::make_shared<std::vector<KxMapLabelVertex>>(12 * labels.size() + 1));
    tile->SetFlatLabelRenderData(data, nullptr, 14.0f);
    auto instructions = std::make_shared<std::list<RenderInstruction>>();
    // Every view uses the same camera manager, so views = 2 lists the tile twice within one frame.
    for (int i = 0; i < views; ++i)
      instructions->push_back(RenderInstruction(cameras, KxMapTileQuadNode::eCameraVisibility_Master, {}));
    (*roadSet)[q] = std::make_pair(tile, instructions);
    return data;
  }
  std::shared_ptr<KxMapCullRenderInstructions> Frame(float dt = 1.0f / 60) {
    return system.Update(show, roadSet, nullptr, nullptr, nullptr, dt, false, false, models, billboards,
                         eKxMapLoadedCriteria_Roads);
  }
  // The admitted objects of a buffer, in set order.
  static Objects Admitted(const KxMapCullRenderInstructions& result, const std::shared_ptr<FlatData>& data) {
    // A buffer that is not in the result gives an empty list, so callers cannot tell it from a
    // buffer listed with no labels.
    Objects objects;
    auto found = result.FlatLabelRenderInstructions().find(data->GetVBO());
    if (found == result.FlatLabelRenderInstructions().end()) return objects;
    for (const auto& instruction : found->second) objects.push_back(instruction.presentation->CullObjectModel());
    return objects;
  }

  // Members are initialised in declaration order: cameras and show are built from conf, and system
  // takes both conf and cameras, so it has to stay below them.
  std::shared_ptr<KxMapConf> conf;
  std::shared_ptr<KxMapCameraManager> cameras;
  ViewShowConfig show;
  Kx::Test::TestTiles tiles;
  std::shared_ptr<KxMapRenderSet> roadSet;
  KxMapAnnotationModelLayers models;
  KxMapAnnotationBillboardLabelLayers billboards;
  KxMapSICullSystem system;
  const Kx::math::QuadCoord qc{3u, 5u, 12u};
};

TEST_F(SICullTest, TheFirstSegmentKeepsItsSpotWhateverThePriorities) {
  EXPECT_TRUE(system.IsSceneComplete());
  EXPECT_TRUE(system.IsTrafficComplete());
  // The two squares overlap from -0.1 to 0.2 on both axes, so only one can be admitted. The one
  // with priority 9 sits in the second segment and still loses.
  const auto low = Label(qc, -0.2f, -0.2f, 0.2f, 0.2f, 1), high = Label(qc, -0.1f, -0.1f, 0.3f, 0.3f, 9);
  const auto data = SetTile(qc, {low, high});
  // The first frame decides by segment order; the later ones also have a label admitted in the
  // frame before, and the outcome must not flip.
  for (int frame = 0; frame < 3; ++frame) {
    const auto result = Frame();
    EXPECT_EQ(Objects{low}, Admitted(*result, data)) << frame;
    EXPECT_TRUE(result->TextIconRenderInstructions().empty());
  }
}

TEST_F(SICullTest, LastFramesLabelsAreOfferedFirst) {
  const auto first = Label(qc, -0.2f, -0.2f, 0.2f, 0.2f), later = Label(qc, -0.1f, -0.1f, 0.3f, 0.3f);
  SetTile(qc, {first});
  Frame();
  // The newcomer comes first in its rebuilt tile now, but the admitted
  // label holds (under its earlier buffer).
  const auto data = SetTile(qc, {later, first});
  const auto result = Frame();
  // Nothing is drawn from the rebuilt buffer: the newcomer is blocked, and the held label is not
  // listed a second time under its new segment.
  EXPECT_TRUE(Admitted(*result, data).empty());
  ASSERT_EQ(1u, result->FlatLabelRenderInstructions().size());
  const auto& kept = result->FlatLabelRenderInstructions().begin()->second;
  ASSERT_EQ(1u, kept.size());
  EXPECT_EQ(first, kept.begin()->presentation->CullObjectModel());
}

TEST_F(SICullTest, ATileLeavingTheRoadSetTakesItsLabelsAndBufferAlong) {
  const auto data = SetTile(qc, {Label(qc, -0.2f, -0.2f, 0.2f, 0.2f)});
  ASSERT_EQ(1u, Frame()->FlatLabelRenderInstructions().size());
  roadSet->clear();
  EXPECT_TRUE(Frame()->FlatLabelRenderInstructions().empty()) << "an empty road set";
  EXPECT_TRUE(system.LabelInstructions().empty());
  const Kx::math::QuadCoord other(4u, 5u, 12u);
  SetTile(qc, {Label(qc, -0.2f, -0.2f, 0.2f, 0.2f)});
  Frame();
  roadSet->erase(qc);
  // This label lies clear of the old one, so a collision could not hide a leftover: if the old
  // tile's label stayed, the result would hold two buffers.
  SetTile(other, {Label(other, 0.5f, 0.5f, 0.6f, 0.6f)});
  const auto result = Frame();
  EXPECT_EQ(1u, result->FlatLabelRenderInstructions().size());
  EXPECT_FALSE(result->FlatLabelRenderInstructions().count(data->GetVBO()));
}

TEST_F(SICullTest, TransitionsStepOnceAFrame) {
  const auto label = Label(qc, -0.2f, -0.2f, 0.2f, 0.2f);
  label->SetTransitionDuration(1.0f);
  label->SetTransitionType(eAnnotationTransitionType_Resizing);
  // Two views make a step per view visible: the first frame would then reach 0.5 instead of 0.25.
  const auto data = SetTile(qc, {label}, 2);
  Presentation presentation;
  for (float expected : {0.25f, 0.5f, 0.75f, 1.0f}) {
    const auto result = Frame(0.25f);
    const auto& set = result->FlatLabelRenderInstructions().at(data->GetVBO());
    ASSERT_EQ(1u, set.size());
    if (presentation) {
      EXPECT_EQ(presentation, set.begin()->presentation) << "kept from frame to frame";
    }
    presentation = set.begin()->presentation;
    EXPECT_FLOAT_EQ(expected, presentation->Transition());
    // The expected scale eases in and out: 0.25 gives 0.1875 - 0.03125 = 0.15625, 0.5 gives 0.5,
    // and 1 gives 1. Applying it twice at 0.25 would leave about 0.024.
    const float scale = 3 * expected * expected - 2 * expected * expected * expected;
    EXPECT_NEAR(scale, presentation->ViewMatrix().m[0], 1e-6) << "applied once";
  }
}

TEST(SITryAdd, SpanningAndTurnedLabelsAreFound) {
  // The index covers -1 to 1 on both axes.
  QuadTreeSpatialIndex<Presentation> index(MakeCenteredBox2D(Kx::math::Point<3, double>(0, 0, 0), 2, 2), 4);
  // Four labels to split the root, one in each quadrant.
  for (float x : {-0.6f, 0.5f}) {
    for (float y : {-0.6f, 0.5f}) ASSERT_TRUE(TryAdd(index, Place(RectObject(x, y, x + 0.05f, y + 0.05f))));
  }
  // Top-left, reaching across x = 0; then one overlapping it right of x = 0.
  ASSERT_TRUE(TryAdd(index, Place(RectObject(-0.3f, 0.2f, 0.1f, 0.25f))));
  // The overlap is x 0.05 to 0.1 and y 0.22 to 0.25. No other label is near, so a refusal can only
  // come from finding the spanning label from the other side of the split.
  EXPECT_FALSE(TryAdd(index, Place(RectObject(0.05f, 0.22f, 0.2f, 0.3f))));
  // A vertical label (turned 90 degrees) from y -0.9 up to -0.3 at x 0.66
  // to 0.7: only its upper end is hit.
  const auto turn = Kx::math::Matrix<float>(Kx::math::Vec<3, float>(0.7f, -0.9f, 0)) *
                    Kx::math::Matrix<float>(Kx::math::RotateZDeg<float>{90.0f});
  ASSERT_TRUE(TryAdd(index, std::make_shared<KxMapCullObjectPresentation>(RectObject(0, 0, 0.6f, 0.04f), turn,
                                                                         Kx::math::Matrix<float>())));
  // Without the turn the label would cover y -0.9 to -0.86 and miss this probe, so the refusal
  // shows that the matrix is taken into account.
  EXPECT_FALSE(TryAdd(index, Place(RectObject(0.66f, -0.35f, 0.7f, -0.31f))));
  // Same height but to the right of the turned label, so it must fit; a bound widened to the
  // label's length on both axes could refuse it.
  EXPECT_TRUE(TryAdd(index, Place(RectObject(0.8f, -0.35f, 0.9f, -0.31f))));
}

}  // namespace
