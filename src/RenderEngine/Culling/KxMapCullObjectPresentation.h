#pragma once
// A cull object as one view sees it in the current frame: its matrices, its
// bounds carried into view space and onto the screen, whether the cull
// system has culled it, how far its appear/disappear transition has run and
// the animation the renderers apply. The cull systems keep one presentation
// per object, rebuild it every frame and decide with the tests below which
// objects show; the label, icon and model renderers draw the visible ones.
//
// View space is the space after the view matrix (the eye at the origin,
// looking down -z); projected bounds are in normalised device coordinates.
// Made, rebuilt, tested and drawn on the rendering thread only.
#include <algorithm>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "RenderEngine/Culling/KxMapCullObject.h"
#include "RenderEngine/IKxMapEngine.h"
#include "foundation/Math/BoundingBox.h"
#include "foundation/Math/Matrix.h"
#include "foundation/Math/OrientedBoundingBox.h"
#include "foundation/Math/OrientedBoundingRect.h"
#include "foundation/Math/OrientedBoundingTetragon.h"
#include "foundation/Math/Vec.h"

class KxMapCamera;
class KxMapConf;
class KxMapCullImmunities;
class KxMapCullRank;
class KxMapVisibleObjectList;

// Turns a presentation's transition value into what the renderers apply: a
// growing scale, a transparency or a drop from above, by the object's
// transition type.
class KxMapCullObjectAnimation {
 public:
  explicit KxMapCullObjectAnimation(const std::shared_ptr<KxMapCullObject>& cullObject);

  // Recomputes the matrix or the transparency for the transition value t.
  void update(const KxMapCamera& camera, float t);
  // Goes on from where another object's animation stands.
  void TakeOver(const KxMapCullObjectAnimation& earlier);
  // Acts on the object's model coordinates, before its view matrix.
  const Kx::math::Matrix<float>& AnimationMatrix() const { return m_animationMatrix; }
  float Transparency() const { return m_transparency; }

 private:
  std::shared_ptr<KxMapCullObject> m_cullObject;
  Kx::math::Matrix<float> m_animationMatrix;
  float m_transparency = 1.0f;
  // A drop that has landed once is not animated again.
  bool m_dropFinished = false;
};

class KxMapCullObjectPresentation {
 public:
  using Presentation = std::shared_ptr<KxMapCullObjectPresentation>;
  using BoundingBoxVBO = KxMapCullObject::BoundingBoxVBO;
  using BoundingBoxVertices = std::vector<KxMapCullObject::BoundingBoxVertex>;

  // Identity matrices and no bounds until the first Rebuild; culled, with
  // transition 0. The object must not be empty.
  explicit KxMapCullObjectPresentation(const std::shared_ptr<KxMapCullObject>& cullObject);
  // Placed with these matrices (without a camera) and its bounds computed.
  KxMapCullObjectPresentation(const std::shared_ptr<KxMapCullObject>& cullObject,
                              const Kx::math::Matrix<float>& view, const Kx::math::Matrix<float>& projection);
  virtual ~KxMapCullObjectPresentation() = default;
  // One presentation per object and view: a copy would be a second.
  KxMapCullObjectPresentation(const KxMapCullObjectPresentation&) = delete;
  KxMapCullObjectPresentation& operator=(const KxMapCullObjectPresentation&) = delete;

  // Takes the object's own matrices for the camera, then its bounds.
  void Rebuild(const KxMapCamera& camera);
  // Recomputes the up directions and the bounds from the current matrices.
  void Rebuild();

  const std::shared_ptr<KxMapCullObject>& CullObjectModel() const { return m_cullObject; }
  // After UpdateTransition it includes the animation matrix.
  const Kx::math::Matrix<float>& ViewMatrix() const { return m_viewMatrix; }
  const Kx::math::Matrix<float>& ProjectionMatrix() const { return m_projectionMatrix; }
  const Kx::math::Vec3<float>& WorldUp() const { return m_worldUp; }
  const Kx::math::Vec2<float>& ScreenUp() const { return m_screenUp; }
  // Boxes in view space; each box gives three projected rectangles (its
  // faces towards the viewer) ahead of the object's own rectangles, and one
  // tetragon per rectangle in the same order.
  const std::vector<Kx::math::OrientedBoundingBox<float> >& BoxBounds() const { return m_boxBounds; }
  const std::vector<Kx::math::OrientedBoundingRect<float> >& RectBounds() const { return m_rectBounds; }
  const std::vector<Kx::math::OrientedBoundingTetragon<float> >& TetragonBounds() const { return m_tetragonBounds; }
  // The flat box around the tetragons' corners on screen (x and y): no
  // tetragon reaches beyond it. Of size 0 at the origin without bounds.
  const Kx::math::BoundingBox<double>& ScreenBox() const { return m_screenBox; }
  // The visible list that holds the presentation, told of each Rebuild so
  // that its index follows where the presentation stands; null when none.
  void SetListedIn(KxMapVisibleObjectList* list) { m_listedIn = list; }

  // With a transition duration of 0 or less the transition jumps with the
  // flag; otherwise UpdateTransition moves it over time.
  void SetCulled(bool culled);
  bool IsCulled() const { return m_culled; }
  // Represented by a group icon.
  void SetGrouped(bool grouped) { m_grouped = grouped; }
  bool IsGrouped() const { return m_grouped; }
  // The cull system's frame in which it last decided the presentation as a
  // candidate, and last re-tested it as a shown one; 0 before the first.
  void SetTestedIn(uint64_t frame) { m_testedIn = frame; }
  uint64_t TestedIn() const { return m_testedIn; }
  void SetRetestedIn(uint64_t frame) { m_retestedIn = frame; }
  uint64_t RetestedIn() const { return m_retestedIn; }
  // The frame of the last decision made by a test, either kind.
  uint64_t DecidedIn() const { return std::max(m_testedIn, m_retestedIn); }
  // What the cull system noted of the object's own state at its last test
  // or re-test (KxMapBaseCullSystem::StateOf).
  void SetDecidedState(uint64_t state) { m_decidedState = state; }
  uint64_t DecidedState() const { return m_decidedState; }
  // Goes on from an earlier presentation of an object this one's object
  // stands for (a host's pin made again under its id): culled or shown as
  // given, its transition at `transition`, grouped, tested and animated as
  // that one was.
  void TakeOver(const KxMapCullObjectPresentation& earlier, bool culled, float transition);
  // When set the transition runs towards Alpha() instead of 1.
  void SetUsesAlphaEffect(bool uses) { m_usesAlphaEffect = uses; }
  bool UsesAlphaEffect() const { return m_usesAlphaEffect; }
  void SetAlpha(float alpha) { m_alpha = alpha; }
  float Alpha() const { return m_alpha; }
  float Transition() const { return m_transition; }
  float Transparency() const { return m_animation->Transparency(); }
  // Shown: the transition has not run down to 0 (culling alone does not
  // hide it), and the object is enabled and not hidden.
  bool IsVisible() const;
  // Steps the transition by dt seconds, then the animation, which it
  // multiplies into the view matrix: call Rebuild(camera) before each step.
  void UpdateTransition(const KxMapCamera& camera, float dt);
  // Fading in or out: the transition has not yet reached 0 (culled) or its
  // target (shown).
  bool InTransition() const { return m_transition != (m_culled ? 0.0f : Target()); }
  // -1 for an object without a group. Kept once asked, for as long as the
  // same immunities are asked.
  int GetImmunityGroupId(const std::shared_ptr<KxMapCullImmunities>& immunities,
                         const std::shared_ptr<KxMapConf>& conf) const;
  // From the eye to the object's anchor, view-space units.
  float EyeDistance() const;

  // The debug outline of the projected bounds; the bounding-box renderer
  // creates it and rewrites it from vertex `first`.
  void SetDynamicBoundingBoxVBO(const std::shared_ptr<BoundingBoxVBO>& vbo) { m_dynamicBoundingBoxVBO = vbo; }
  const std::shared_ptr<BoundingBoxVBO>& DynamicBoundingBoxVBO() const { return m_dynamicBoundingBoxVBO; }
  void UpdateDynamicBoundingBoxVBO(const std::shared_ptr<BoundingBoxVertices>& vertices, uint32_t first);

  // Some tetragon of a overlaps some tetragon of b on screen.
  static bool collide2D(const Presentation& a, const Presentation& b);
  static bool collide2D(const KxMapCullObjectPresentation& a, const KxMapCullObjectPresentation& b);
  // The loser when a and b overlap, empty when nobody loses: an always-shown
  // object never loses, otherwise the one the rank puts second.
  static Presentation cull2D(const Presentation& a, const Presentation& b, const KxMapCullRank& rank);
  // Some box corner of a lies nearer the eye than view-space depth z.
  static bool collideZPaint(const Presentation& a, float z);
  // Some box corner of a projects onto or in front of the near plane.
  static bool collideWithNear(const Presentation& a);
  // The centre of some rectangle of a lies short of the near plane (behind
  // the eye too): projected, its bounds land blown up or mirrored across
  // the screen, where nothing is drawn.
  static bool shortOfNear(const Presentation& a) { return a->m_shortOfNear; }

  // Whether the angle between the screen up and v leaves the object's
  // range. The upper limit has 2 degrees of hysteresis either side, kept
  // from the last answer, so that a label does not flicker while the view
  // turns about its limit; `atRest`, it has none: a view at rest shows what
  // its angles decide, not what the way there kept.
  bool OutsideValidCullRange(const Kx::math::Vec2<float>& v, bool atRest = false) const;
  // Whether the answer kept from the last test is one only the hysteresis
  // keeps: at rest it would be the other.
  bool RangeKeptByHysteresis(const Kx::math::Vec2<float>& v) const;

  // A touch (pixels, y from the bottom of a viewport of this size): its
  // pixel distance from the bounds (0 inside) and, on a loaded icon, the
  // touched texel.
  IKxMapEngine::AnnotationSearchResult Hit(unsigned x, unsigned y, unsigned width, unsigned height) const;

 private:
  // Where the transition of a shown presentation runs.
  float Target() const { return m_usesAlphaEffect ? m_alpha : 1.0f; }
  // The angle, in degrees, between the screen up and v.
  float RangeAngle(const Kx::math::Vec2<float>& v) const;

  std::shared_ptr<KxMapCullObject> m_cullObject;
  Kx::math::Matrix<float> m_viewMatrix;
  Kx::math::Matrix<float> m_projectionMatrix;
  Kx::math::Vec3<float> m_worldUp;
  Kx::math::Vec2<float> m_screenUp{0.0f, 0.0f};
  std::vector<Kx::math::OrientedBoundingBox<float> > m_boxBounds;
  std::vector<Kx::math::OrientedBoundingRect<float> > m_rectBounds;
  std::vector<Kx::math::OrientedBoundingTetragon<float> > m_tetragonBounds;
  Kx::math::BoundingBox<double> m_screenBox;
  KxMapVisibleObjectList* m_listedIn = nullptr;
  bool m_shortOfNear = false;
  mutable bool m_outsideRange = false;
  bool m_culled = true;
  bool m_grouped = false;
  uint64_t m_testedIn = 0;
  uint64_t m_retestedIn = 0;
  uint64_t m_decidedState = 0;
  float m_transition = 0.0f;
  float m_alpha;
  std::shared_ptr<BoundingBoxVBO> m_dynamicBoundingBoxVBO;
  bool m_usesAlphaEffect = false;
  // Stepped culled at 0, its animation made there, since its last rebuild.
  bool m_animatedAtRest = false;
  std::shared_ptr<KxMapCullObjectAnimation> m_animation;
  mutable int m_groupId = -1;
  mutable std::weak_ptr<KxMapCullImmunities> m_groupIdOf;  // whose id m_groupId is; empty before the first
};
