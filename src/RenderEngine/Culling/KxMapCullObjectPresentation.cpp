/*
 * Turns a map object's raw boxes and rectangles into screen shapes, answers overlap, range and
 * touch tests on them, and runs its appear and disappear transition. Rebuild(camera) fetches fresh
 * matrices and remakes the bounds that the collision tests and Hit read. SetCulled picks the
 * direction of the transition, and UpdateTransition steps it, passes the value to the animation
 * and multiplies the resulting matrix into the view matrix. That product accumulates, so a fresh
 * Rebuild(camera) has to come before each step. The range test and the group id keep their last
 * answers in mutable members, so even const calls change state.
 */
#include "RenderEngine/Culling/KxMapCullObjectPresentation.h"

#include <algorithm>
#include <cassert>
#include <cfloat>
#include <cmath>

#include "RenderEngine/Builders/KxMapVBO.h"
#include "RenderEngine/Camera/KxMapCamera.h"
#include "RenderEngine/Culling/KxMapCullImmunities.h"
#include "RenderEngine/Culling/KxMapCullRank.h"
#include "RenderEngine/Culling/KxMapVisibleObjectList.h"
#include "RenderEngine/Gpu/KxMapTexture.h"
#include "foundation/Log.h"
#include "foundation/Math/GlobalGrid.h"
#include "foundation/Math/OrientedBoundingTetragon2.h"

using Kx::Foundation::LogLevel_Verbose;
using Kx::math::Matrix;
using Kx::math::OrientedBoundingRect;
using Kx::math::OrientedBoundingTetragon;
using Kx::math::Point;
using Kx::math::Vec;

KX_LOG_INIT();
static Kx::Foundation::Topic s_cullRangeTopic("CullRangeTopic");

// ---------------------------------------------------------------------------
// Animation

KxMapCullObjectAnimation::KxMapCullObjectAnimation(const std::shared_ptr<KxMapCullObject>& cullObject)
    : m_cullObject(cullObject) {}

void KxMapCullObjectAnimation::update(const KxMapCamera& camera, float t) {
  switch (m_cullObject->GetTransitionType()) {
    case eAnnotationTransitionType_Resizing: {
      // Smooth step: grows from its anchor in its own x and y, not in depth.
      const float s = t * t * t * -2.0f + t * t * 3.0f;
      // The curve is 3t² - 2t³: t = 0.25 gives a scale of 0.15625, 0.5 gives 0.5, and 0 and 1 map
      // to themselves.
      m_animationMatrix = Matrix<float>(Kx::math::Scale<float>(s, s, 1.0f));
      break;
    }
    case eAnnotationTransitionType_Fading:
      m_transparency = t;
      break;
    case eAnnotationTransitionType_Dropping: {
      // Once landed, the matrix stays at the zero offset made in the step that reached 1, so a
      // later fade-out does not lift the object again.
      if (m_dropFinished) break;
      if (t >= 1.0f) m_dropFinished = true;
      const float h = Kx::math::zoomSpaceToReal(camera.GetBiasedZoom(), camera.GetDistance(), camera.GetBaseTileSize());
      // The offset shrinks linearly along the model's y: at t = 0.25 the object still hangs at
      // 0.75 h, at t = 1 it is in place.
      m_animationMatrix = Matrix<float>(Vec<3, float>(0.0f, h * (1.0f - t), 0.0f));
      break;
    }
    default:
      // Where asserts are compiled out, an unlisted type leaves the matrix and the transparency as
      // they were.
      assert(false && "false");
      break;
  }
}

// Copies the state but not the object, which stays this animation's own. Without m_dropFinished a
// pin that has already landed could drop a second time.
void KxMapCullObjectAnimation::TakeOver(const KxMapCullObjectAnimation& earlier) {
  m_animationMatrix = earlier.m_animationMatrix;
  m_transparency = earlier.m_transparency;
  m_dropFinished = earlier.m_dropFinished;
}

// ---------------------------------------------------------------------------
// Presentation

KxMapCullObjectPresentation::KxMapCullObjectPresentation(const std::shared_ptr<KxMapCullObject>& cullObject)
    : m_cullObject(cullObject),
      m_alpha(cullObject ? cullObject->Alpha() : 1.0f),
      m_animation(std::make_shared<KxMapCullObjectAnimation>(cullObject)) {
  // The initialisers run before this check, which is why the alpha above reads the object only if
  // there is one.
  assert(cullObject && "cullObject");
}

KxMapCullObjectPresentation::KxMapCullObjectPresentation(const std::shared_ptr<KxMapCullObject>& cullObject,
                                                         const Matrix<float>& view, const Matrix<float>& projection)
    : KxMapCullObjectPresentation(cullObject) {
  m_viewMatrix = view;
  m_projectionMatrix = projection;
  Rebuild();
}

void KxMapCullObjectPresentation::Rebuild(const KxMapCamera& camera) {
  m_projectionMatrix = m_cullObject->ProjectionMatrix(camera);
  m_viewMatrix = m_cullObject->ViewMatrix(camera);
  // The new view matrix holds no animation yet. Left set, the flag would let UpdateTransition
  // return early and leave the matrix without it.
  m_animatedAtRest = false;
  Rebuild();
}

void KxMapCullObjectPresentation::Rebuild() {
  m_worldUp = Kx::math::normalize(Kx::math::transform(m_viewMatrix, Vec<3, float>(m_cullObject->UpVector())));
  m_screenUp = Kx::math::normalize(Kx::math::noZ(m_worldUp));

  m_boxBounds.clear();
  m_rectBounds.clear();
  m_tetragonBounds.clear();
  for (const auto& box : m_cullObject->RawBoxBounds()) {
    // Boxes stop in view space because the depth tests need their corners there; only their faces
    // go on through the projection.
    m_boxBounds.push_back(Kx::math::transform(m_viewMatrix, box));
    for (int i = 0; i < 3; ++i) {
      const OrientedBoundingRect<float> face = m_boxBounds.back().face(i);
      m_rectBounds.push_back(Kx::math::transform(m_projectionMatrix, face));
      m_tetragonBounds.push_back(Kx::math::transform(m_projectionMatrix, OrientedBoundingTetragon<float>(face)));
    }
  }
  // The object's own rectangles skip the view-space stop, so one product, view first and then
  // projection, carries them to the screen.
  const Matrix<float> viewProjection = m_projectionMatrix * m_viewMatrix;
  m_shortOfNear = false;
  for (const auto& rect : m_cullObject->RawRectBounds()) {
    // In clip space: w is the depth before the eye, z falls short of -w
    // nearer than the near plane.
    const float* m = viewProjection.m;
    const auto& c = rect.center;
    // Row 3 of the column-major product times the centre, and row 2 below: the values before the
    // perspective divide. After it, a point behind the eye has its signs flipped and could pass
    // for one in front.
    const float w = m[3] * c[0] + m[7] * c[1] + m[11] * c[2] + m[15];
    const float z = m[2] * c[0] + m[6] * c[1] + m[10] * c[2] + m[14];
    // For example w = 5 with z = -6 is short of the near plane, z = -4 is not. Writing !(w > 0)
    // also catches a w that is not a number, and one such rectangle marks the whole presentation.
    m_shortOfNear = m_shortOfNear || !(w > 0.0f) || z < -w;
    m_rectBounds.push_back(Kx::math::transform(viewProjection, rect));
    m_tetragonBounds.push_back(Kx::math::transform(viewProjection, OrientedBoundingTetragon<float>(rect)));
  }
  // The limits start inside out, so the first corner replaces them all; still inverted after the
  // loop, they show that no corner set them.
  double x0 = DBL_MAX, y0 = DBL_MAX, x1 = -DBL_MAX, y1 = -DBL_MAX;
  for (const auto& tetragon : m_tetragonBounds) {
    for (const auto& corner : tetragon.corners) {
      x0 = std::min(x0, double(corner[0]));
      x1 = std::max(x1, double(corner[0]));
      y0 = std::min(y0, double(corner[1]));
      y1 = std::max(y1, double(corner[1]));
    }
  }
  // A corner that is not a number makes no box: it covers everything.
  const bool none = x0 > x1 || y0 > y1;
  // Needs its own pass: std::min and std::max as called above keep the old limit when the corner
  // is NaN, so the limits alone would not show it.
  const bool spoilt = std::any_of(m_tetragonBounds.begin(), m_tetragonBounds.end(), [](const auto& tetragon) {
    return std::any_of(std::begin(tetragon.corners), std::end(tetragon.corners),
                       [](const auto& c) { return std::isnan(c[0]) || std::isnan(c[1]); });
  });
  // Has to be asked before the empty case, since corners that are all NaN leave the limits
  // inverted too and would otherwise give a box of size 0.
  if (spoilt)
    m_screenBox = Kx::math::BoundingBox<double>(Point<3, double>(0, 0, 0), Vec<3, double>(NAN, NAN, 0));
  else if (none)
    m_screenBox = Kx::math::BoundingBox<double>(Point<3, double>(0, 0, 0), Vec<3, double>(0, 0, 0));
  else
    m_screenBox = Kx::math::BoundingBox<double>(Point<3, double>((x0 + x1) / 2, (y0 + y1) / 2, 0),
                                                Vec<3, double>(x1 - x0, y1 - y0, 0));
  // Comes last so that the list finds the finished screen box. The pointer is plain and owns
  // nothing: it must be set to null before the list goes away.
  if (m_listedIn) m_listedIn->Moved(*this);
}

// Matrices, bounds, alpha, list pointer and cached group id are not taken over; they remain this
// presentation's own.
void KxMapCullObjectPresentation::TakeOver(const KxMapCullObjectPresentation& earlier, bool culled,
                                           float transition) {
  m_culled = culled;
  m_transition = transition;
  m_grouped = earlier.m_grouped;
  m_testedIn = earlier.m_testedIn;
  m_retestedIn = earlier.m_retestedIn;
  m_decidedState = earlier.m_decidedState;
  m_usesAlphaEffect = earlier.m_usesAlphaEffect;
  m_outsideRange = earlier.m_outsideRange;
  m_animation->TakeOver(*earlier.m_animation);
}

void KxMapCullObjectPresentation::SetCulled(bool culled) {
  // The negated test also treats a duration that is not a number as none. With a real duration
  // only the flag changes here, and the transition value waits for UpdateTransition.
  if (!(m_cullObject->GetTransitionDuration() > 0.0f))
    m_transition = culled ? 0.0f : (m_usesAlphaEffect ? m_alpha : 1.0f);
  m_culled = culled;
}

bool KxMapCullObjectPresentation::IsVisible() const {
  return m_transition > 0.0f && m_cullObject->IsEnabled() && !m_cullObject->IsHidden();
}

void KxMapCullObjectPresentation::UpdateTransition(const KxMapCamera& camera, float dt) {
  // Culled and faded out, with its animation made at 0 since its last
  // rebuild: nothing to step, nothing drawn.
  if (m_culled && m_transition == 0.0f && m_animatedAtRest) return;
  const float target = Target();
  const float duration = m_cullObject->GetTransitionDuration();
  if (!(duration > 0.0f)) {
    m_transition = m_culled ? 0.0f : target;
  } else {
    // Towards 0 when culled, else towards the target, never past it.
    const float step = dt / duration;
    // With a step of 0.2 and a target of 0.6, 0.9 falls to 0.7 and then lands on 0.6 itself. The
    // clamps assign the exact end value, which InTransition relies on when it compares floats for
    // equality. A value above the target, as after alpha was lowered, comes down to it instead of
    // jumping.
    float& v = m_transition;
    if (m_culled)
      v = std::clamp(v - step, 0.0f, 1.0f);
    else if (v >= target)
      v = std::min(std::max(v - step, target), 1.0f);
    else
      v = std::min(std::max(v + step, 0.0f), target);
  }
  if (m_animation) {
    m_animation->update(camera, m_transition);
    // The bounds are not remade here, so after Rebuild(camera) the overlap tests and Hit work on
    // the full-size, settled shape even while the object is still growing or dropping.
    m_viewMatrix = m_viewMatrix * m_animation->AnimationMatrix();
  }
  // Set only after the animation has run at 0, so the early return above never skips that last
  // update.
  m_animatedAtRest = m_culled && m_transition == 0.0f;
}

int KxMapCullObjectPresentation::GetImmunityGroupId(const std::shared_ptr<KxMapCullImmunities>& immunities,
                                                    const std::shared_ptr<KxMapConf>& conf) const {
  const std::string& name = m_cullObject->GetImmunityGroupName();
  if (name.empty()) return -1;
  assert(immunities && "immunities");
  if (!immunities) return -1;
  // The culls ask for it per pair of objects every frame; the name behind
  // it never changes.
  const bool known = !m_groupIdOf.owner_before(immunities) && !immunities.owner_before(m_groupIdOf) &&
                     !m_groupIdOf.expired();
  // Neither side ordering before the other means both pointers share one control block, so a
  // different immunities object asks again. The conf is no part of this key: another conf with the
  // same immunities gets the kept id.
  if (!known) {
    m_groupId = immunities->GetGroupId(name, conf);
    m_groupIdOf = immunities;
  }
  return m_groupId;
}

float KxMapCullObjectPresentation::EyeDistance() const {
  // The anchor is the model origin. A resize leaves it in place, but a drop in progress moves it
  // and so changes the distance.
  const Point<3, float> anchor = Kx::math::transform(m_viewMatrix, Point<3, float>(0.0f, 0.0f, 0.0f));
  return Kx::math::magnitude(anchor - Point<3, float>());
}

void KxMapCullObjectPresentation::UpdateDynamicBoundingBoxVBO(const std::shared_ptr<BoundingBoxVertices>& vertices,
                                                              uint32_t first) {
  assert(m_dynamicBoundingBoxVBO && "m_dynamicBoundingBoxVBO");
  if (m_dynamicBoundingBoxVBO) m_dynamicBoundingBoxVBO->Update(vertices, first);
}

bool KxMapCullObjectPresentation::collide2D(const Presentation& a, const Presentation& b) {
  return collide2D(*a, *b);
}

// Tests pairs until the first hit: two objects of one box each need up to 3 x 3 = 9 tests. An
// object without bounds collides with nothing.
bool KxMapCullObjectPresentation::collide2D(const KxMapCullObjectPresentation& a,
                                            const KxMapCullObjectPresentation& b) {
  for (const auto& ta : a.m_tetragonBounds) {
    const Kx::math::OrientedBoundingTetragon2<float> screenA(ta);
    for (const auto& tb : b.m_tetragonBounds)
      if (Kx::math::collide(screenA, Kx::math::OrientedBoundingTetragon2<float>(tb))) return true;
  }
  return false;
}

KxMapCullObjectPresentation::Presentation KxMapCullObjectPresentation::cull2D(const Presentation& a,
                                                                              const Presentation& b,
                                                                              const KxMapCullRank& rank) {
  const bool alwaysA = a->m_cullObject->AlwaysShow();
  const bool alwaysB = b->m_cullObject->AlwaysShow();
  // The flags are read before the costlier overlap test, and two always-shown objects may overlap
  // without either losing.
  if (alwaysA && alwaysB) return nullptr;
  if (!collide2D(a, b)) return nullptr;
  if (alwaysA) return b;
  if (alwaysB) return a;
  return rank.Before(*a->m_cullObject, *b->m_cullObject) ? b : a;
}

// The eye looks down -z, so nearer means a larger z: for z = -10 a corner at -8 answers true. Only
// boxes are looked at; an object with rectangles alone answers false.
bool KxMapCullObjectPresentation::collideZPaint(const Presentation& a, float z) {
  for (const auto& box : a->m_boxBounds)
    for (int i = 0; i < 8; ++i)
      if (box.corner(i)[2] > z) return true;
  return false;
}

// The corners are already in view space, so the projection alone takes them to device depth, where
// -1 is the near plane. Objects with rectangles alone answer false here; shortOfNear covers those.
bool KxMapCullObjectPresentation::collideWithNear(const Presentation& a) {
  for (const auto& box : a->m_boxBounds)
    for (int i = 0; i < 8; ++i)
      if (Kx::math::transform(a->m_projectionMatrix, box.corner(i))[2] <= -1.0f) return true;
  return false;
}

float KxMapCullObjectPresentation::RangeAngle(const Kx::math::Vec2<float>& v) const {
  // Rounding can carry the cosine of two unit vectors just past 1, where
  // the arc cosine has no value and every comparison would say inside.
  const float cosine = std::clamp(Kx::math::dot(Vec<2, float>(m_screenUp), Kx::math::normalize(Vec<2, float>(v))),
                                  -1.0f, 1.0f);
  // Converts radians to degrees. The result lies between 0 and 180 and has no sign, so a turn to
  // the left and one to the right count alike.
  return static_cast<float>(std::acos(cosine) * 57.2957795);
}

bool KxMapCullObjectPresentation::OutsideValidCullRange(const Kx::math::Vec2<float>& v, bool atRest) const {
  const std::pair<double, double>& range = m_cullObject->CullRanges();
  // With an upper limit of 90, an object inside leaves only above 92, and one outside comes back
  // only at 88 or less. At rest the limit is 90 itself.
  const double h = atRest ? 0.0 : m_outsideRange ? 2.0 : -2.0;
  const float angle = RangeAngle(v);
  // The answer is stored even at rest, so it decides which threshold the next call uses. The lower
  // limit takes no margin.
  m_outsideRange = angle > range.second - h || angle < range.first;
  KX_LOG(s_cullRangeTopic, LogLevel_Verbose) << "Label name:" << m_cullObject->GetCheckSum().Text() << " "
                                             << "dp:" << angle << " a1:" << range.first - h
                                             << " a2:" << range.second + h
                                             << (m_outsideRange ? " OUTSIDE" : " INSIDE");
  return m_outsideRange;
}

bool KxMapCullObjectPresentation::RangeKeptByHysteresis(const Kx::math::Vec2<float>& v) const {
  const std::pair<double, double>& range = m_cullObject->CullRanges();
  const float angle = RangeAngle(v);
  // Compares the kept answer with the plain one and changes nothing: with a limit of 90, an object
  // kept inside at 91 or outside at 89 gives true.
  return m_outsideRange != (angle > range.second || angle < range.first);
}

namespace {

// How far a point in a rectangle's own coordinates (-1..1 across each axis)
// lies outside it, in pixels along the rectangle's half-axes; 0 inside.
float PixelsOutside(const Point<2, float>& uv, const OrientedBoundingRect<float>& rect, unsigned width,
                    unsigned height) {
  const float ex = std::max(std::fabs(uv[0]) - 1.0f, 0.0f);
  const float ey = std::max(std::fabs(uv[1]) - 1.0f, 0.0f);
  if (ex == 0.0f && ey == 0.0f) return 0.0f;
  // Device coordinates span 2 across the viewport, so half its size turns them into pixels. In an
  // 800 pixel wide view a half-axis of 0.1 is 40 pixels, and a point at 1.5 along it lies 0.5 x 40
  // = 20 pixels outside.
  const Vec<2, float> toPixels(width * 0.5f, height * 0.5f);
  const Vec<2, float> u(rect.u[0] * toPixels[0], rect.u[1] * toPixels[1]);
  const Vec<2, float> v(rect.v[0] * toPixels[0], rect.v[1] * toPixels[1]);
  return Kx::math::magnitude(u * ex + v * ey);
}

}  // namespace

IKxMapEngine::AnnotationSearchResult KxMapCullObjectPresentation::Hit(unsigned x, unsigned y, unsigned width,
                                                                      unsigned height) const {
  IKxMapEngine::AnnotationSearchResult result;
  // FLT_MAX stands for no answer: the distance keeps it when there are no bounds, the texels when
  // no loaded icon is met.
  result.m_distance = FLT_MAX;
  result.m_texelX = FLT_MAX;
  result.m_texelY = FLT_MAX;
  result.m_eyeDistance = EyeDistance();
  result.m_fractionX = 0.0f;
  result.m_fractionY = 0.0f;
  result.m_layer = m_cullObject->GetAnnotationLayer();
  result.m_annotation = m_cullObject->GetAnnotation();
  result.m_pickable = m_cullObject->GetPickable();

  // Pixels to device coordinates: x = 200 of 800 gives -0.5. The float factor comes first, so the
  // division is not an unsigned one that would drop the fraction.
  const Point<2, float> touch(2.0f * x / width - 1.0f, 2.0f * y / height - 1.0f);
  const auto texture = m_cullObject->GetTexture();
  // A texel has meaning only if exactly one rectangle carries the image, so several rectangles
  // fall through to the plain distance search.
  if (result.m_annotation && texture && texture->IsLoaded() && m_rectBounds.size() == 1) {
    const OrientedBoundingRect<float>& rect = m_rectBounds.front();
    const Point<2, float> uv = Kx::math::transform(rect, touch);
    // Maps -1..1 to 0..width: in a 64 texel image 0 gives 32. Nothing is clamped, so a touch
    // beside the icon gives a texel beyond the image, such as 80 for 1.5.
    result.m_texelX = texture->GetImageWidth() * (uv[0] + 1.0f) * 0.5f;
    result.m_texelY = texture->GetImageHeight() * (uv[1] + 1.0f) * 0.5f;
    result.m_distance = PixelsOutside(uv, rect, width, height);
    return result;
  }
  for (const auto& rect : m_rectBounds) {
    const float distance = PixelsOutside(Kx::math::transform(rect, touch), rect, width, height);
    result.m_distance = std::min(result.m_distance, distance);
    // No later rectangle can be nearer than 0.
    if (distance == 0.0f) break;
  }
  return result;
}
