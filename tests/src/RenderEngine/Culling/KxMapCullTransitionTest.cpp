/*
 * Steps the transition of a presentation frame by frame and checks its value and what each type
 * makes of it: a scale, a transparency or a height offset. The value moves by frame time over
 * duration towards a target, which is 0 when culled, the alpha when the alpha effect is on, and
 * otherwise 1. Most frame times are 0.25 against a duration of 1, which floats hold exactly, so
 * many values can be compared for equality.
 */
#include <gtest/gtest.h>

#include <vector>

#include "RenderEngine/Culling/KxMapCullObjectPresentation.h"
#include "foundation/Math/GlobalGrid.h"
#include "CullTestObjects.h"

using Kx::math::Matrix;
using Presentation = std::shared_ptr<KxMapCullObjectPresentation>;

namespace {

// A shown presentation of an object with this transition, stepped as the
// cull systems step it: rebuilt from the camera, then one transition step,
// for each frame time of a list.
class KxMapCullTransitionTest : public ::testing::Test {
 protected:
  // Type and duration are set before SetCulled(false), since with a duration of 0 that call
  // already makes the jump.
  Presentation Make(eAnnotationTransitionType type, float duration) {
    m_object = Kx::Test::RectObject(0, 0, 1, 1);
    m_object->SetTransitionType(type);
    m_object->SetTransitionDuration(duration);
    auto p = std::make_shared<KxMapCullObjectPresentation>(m_object);
    p->SetCulled(false);
    return p;
  }
  void Frame(KxMapCullObjectPresentation& p, float dt) {
    p.Rebuild(m_camera);
    p.UpdateTransition(m_camera, dt);
  }
  // The transition values after each frame.
  std::vector<float> Run(KxMapCullObjectPresentation& p, const std::vector<float>& frames) {
    std::vector<float> values;
    for (float dt : frames) {
      Frame(p, dt);
      values.push_back(p.Transition());
    }
    return values;
  }
  // The drop height of the test camera.
  float DropHeight() const {
    return Kx::math::zoomSpaceToReal(m_camera.GetBiasedZoom(), m_camera.GetDistance(), m_camera.GetBaseTileSize());
  }

  KxMapCamera m_camera = Kx::Test::MakeTestCamera();
  std::shared_ptr<KxMapCullObject> m_object;
};

TEST_F(KxMapCullTransitionTest, ResizingRisesOverTheDurationWithASmoothScale) {
  const Presentation p = Make(eAnnotationTransitionType_Resizing, 1.0f);
  EXPECT_EQ(0.0f, p->Transition());
  // The scale is 3t² - 2t³ of the transition t: 0.25 gives 0.1875 - 0.03125 = 0.15625. The fifth
  // frame shows that it stays at 1.
  const float expectedScale[] = {0.15625f, 0.5f, 0.84375f, 1.0f, 1.0f};
  for (float s : expectedScale) {
    Frame(*p, 0.25f);
    EXPECT_EQ(s, p->ViewMatrix().m[0]);
    EXPECT_EQ(s, p->ViewMatrix().m[5]);
    EXPECT_EQ(1.0f, p->ViewMatrix().m[10]) << "depth is not scaled";
  }
  EXPECT_EQ(1.0f, p->Transition());
  EXPECT_EQ(1.0f, p->Transparency()) << "resizing leaves the transparency";

  p->SetCulled(true);
  EXPECT_EQ((std::vector<float>{0.75f, 0.5f, 0.25f, 0.0f, 0.0f}), Run(*p, {0.25f, 0.25f, 0.25f, 0.25f, 0.25f}));
}

TEST_F(KxMapCullTransitionTest, RunsTowardsAndStopsAtTheAlphaTarget) {
  const Presentation p = Make(eAnnotationTransitionType_Fading, 1.0f);
  p->SetUsesAlphaEffect(true);
  p->SetAlpha(0.6f);
  // The third step would reach 0.75 and stops at 0.6. With the alpha lowered to 0.4, a full step
  // down would give 0.35 and stops at 0.4.
  EXPECT_EQ((std::vector<float>{0.25f, 0.5f, 0.6f, 0.6f}), Run(*p, {0.25f, 0.25f, 0.25f, 0.25f}));
  EXPECT_EQ(0.6f, p->Transparency());
  p->SetAlpha(0.4f);
  EXPECT_EQ((std::vector<float>{0.4f, 0.4f}), Run(*p, {0.25f, 0.25f}));
  EXPECT_EQ(0.4f, p->Transparency());
  EXPECT_EQ(Matrix<float>().kind, p->ViewMatrix().kind) << "fading leaves the matrix";

  // Culled from 0.1 with a step of 0.25: 0, not below.
  p->SetUsesAlphaEffect(false);
  // Back up to 1 from 0.4, by way of 0.65 and 0.9, so that the cull below starts from a full
  // transition.
  Run(*p, {0.25f, 0.25f, 0.25f, 0.25f});
  p->SetCulled(true);
  Frame(*p, 0.9f);
  EXPECT_NEAR(0.1f, p->Transition(), 1e-6f);
  Frame(*p, 0.25f);
  EXPECT_EQ(0.0f, p->Transition());
}

TEST_F(KxMapCullTransitionTest, ZeroDurationJumpsAtOnce) {
  const Presentation p = Make(eAnnotationTransitionType_Fading, 0.0f);
  EXPECT_EQ(1.0f, p->Transition()) << "SetCulled jumps";
  p->SetCulled(true);
  // No time passes in this frame, so the fall to 0 comes from the zero duration alone.
  Frame(*p, 0.0f);
  EXPECT_EQ(0.0f, p->Transition());
  EXPECT_EQ(0.0f, p->Transparency()) << "in the same step";
  p->SetUsesAlphaEffect(true);
  p->SetAlpha(0.7f);
  p->SetCulled(false);
  Frame(*p, 0.01f);
  EXPECT_EQ(0.7f, p->Transition());
  EXPECT_EQ(0.7f, p->Transparency());
}

TEST_F(KxMapCullTransitionTest, DroppingFallsFromAboveOnce) {
  const float h = DropHeight();
  // With a height of 0 the offsets expected below would be 0 as well and prove nothing.
  ASSERT_GT(h, 0.0f);
  const Presentation p = Make(eAnnotationTransitionType_Dropping, 1.0f);
  // What is left of the fall is the height times 1 - t: after the first frame t is 0.25 and the
  // offset 0.75 h.
  const float expectedOffset[] = {0.75f, 0.5f, 0.25f, 0.0f, 0.0f};
  for (float offset : expectedOffset) {
    Frame(*p, 0.25f);
    EXPECT_FLOAT_EQ(h * offset, p->ViewMatrix().m[13]);
  }
  // Once landed it is not dropped again: culled and shown it stays in place.
  p->SetCulled(true);
  // The transition is down to 0.5 here, which would lift the object by half the height if it could
  // drop again.
  Run(*p, {0.25f, 0.25f});
  EXPECT_EQ(0.0f, p->ViewMatrix().m[13]);
  p->SetCulled(false);
  Frame(*p, 0.25f);
  EXPECT_EQ(0.0f, p->ViewMatrix().m[13]);
}

TEST_F(KxMapCullTransitionTest, DroppingToAnAlphaTargetKeepsItsOffset) {
  const Presentation p = Make(eAnnotationTransitionType_Dropping, 1.0f);
  p->SetUsesAlphaEffect(true);
  p->SetAlpha(0.5f);
  Run(*p, {0.25f, 0.25f, 0.25f, 0.25f});
  EXPECT_EQ(0.5f, p->Transition());
  // The transition stops at 0.5 and so does the fall; it would need to reach 1 to land.
  EXPECT_FLOAT_EQ(0.5f * DropHeight(), p->ViewMatrix().m[13]) << "the drop never finishes";
  Frame(*p, 0.25f);
  EXPECT_FLOAT_EQ(0.5f * DropHeight(), p->ViewMatrix().m[13]) << "recomputed, not accumulated";
}

}  // namespace
