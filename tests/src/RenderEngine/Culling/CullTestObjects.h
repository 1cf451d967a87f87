#pragma once
// Cull objects and presentations for the culling tests: flat objects with
// one rectangle, placed with identity matrices so their bounds are already
// in normalised device coordinates.
#include <memory>
#include <string>
#include <utility>

#include "RenderEngine/Camera/KxMapCamera.h"
#include "RenderEngine/Culling/KxMapCullObject.h"
#include "RenderEngine/Culling/KxMapCullObjectPresentation.h"
#include "support/CameraFixture.h"

namespace Kx {
namespace Test {

// The camera of MakeCameraAttributes with the declinations and frustum
// bias a canvas uses.
inline KxMapCamera MakeTestCamera() { return KxMapCamera(MakeCameraAttributes(), -90, -45, 1.1); }

// A kind of its own for tests: identity view and projection whatever the
// camera, so its bounds are already in normalised device coordinates, and
// the base's shared priority, which no kind of the engine uses.
class TestCullObject : public KxMapCullObject {
 public:
  using KxMapCullObject::KxMapCullObject;
  math::Matrix<float> ViewMatrix(const KxMapCamera&) const override { return math::Matrix<float>(); }
  math::Matrix<float> ProjectionMatrix(const KxMapCamera&) const override { return math::Matrix<float>(); }
};

// A test object that stands at `x` on the screen, less a shared offset that
// a test moves as a pan moves the map: its point (the origin of its bounds)
// and its bounds move with it.
class PannedCullObject : public TestCullObject {
 public:
  PannedCullObject(float x, std::shared_ptr<const float> pan, float priority)
      : TestCullObject(math::Point3<double>(0, 0, 0), std::make_shared<KxMapCullPriority>(priority), "point_labels",
                       nullptr),
        m_x(x),
        m_pan(std::move(pan)) {}
  math::Matrix<float> ViewMatrix(const KxMapCamera&) const override {
    return math::Matrix<float>::buildTranslate(math::Vec<3, float>(m_x - *m_pan, 0, 0));
  }

 private:
  float m_x;
  std::shared_ptr<const float> m_pan;
};

// A test object whose position's x and y are its place on the screen
// (normalised device coordinates): its bounds follow it wherever it is
// moved, as a host's icon follows the place the host gives it.
class AtPointCullObject : public TestCullObject {
 public:
  using TestCullObject::TestCullObject;
  math::Matrix<float> ViewMatrix(const KxMapCamera&) const override {
    const math::Point3<double> at = GetPositionDM5();
    return math::Matrix<float>::buildTranslate(math::Vec<3, float>(float(at[0]), float(at[1]), 0));
  }
};

// An enabled object at (x, y) on the screen whose rectangle spans `half`
// either way.
inline std::shared_ptr<KxMapCullObject> AtPoint(float x, float y, float half, float priority = 1.0f,
                                                const std::string& group = "point_labels") {
  auto object = std::make_shared<AtPointCullObject>(math::Point3<double>(x, y, 0),
                                                    std::make_shared<KxMapCullPriority>(priority), group, nullptr);
  object->AddRect(math::OrientedBoundingRect<float>(math::Point<3, float>(-half, -half, 0),
                                                    math::Point<3, float>(half, half, 0)));
  object->SetImmunityEnabled(true);
  object->SetTransitionDuration(0.0f);
  return object;
}

// An enabled object (immunity switched on) with the rectangle spanning the
// corners (x0, y0) and (x1, y1) at z 0.
inline std::shared_ptr<KxMapCullObject> RectObject(float x0, float y0, float x1, float y1, float priority = 1.0f,
                                                   const std::string& group = "point_labels") {
  auto object = std::make_shared<TestCullObject>(math::Point3<double>(0, 0, 0),
                                                 std::make_shared<KxMapCullPriority>(priority), group, nullptr);
  object->AddRect(math::OrientedBoundingRect<float>(math::Point<3, float>(x0, y0, 0), math::Point<3, float>(x1, y1, 0)));
  object->SetImmunityEnabled(true);
  return object;
}

// The object placed with identity view and projection.
inline std::shared_ptr<KxMapCullObjectPresentation> Place(const std::shared_ptr<KxMapCullObject>& object) {
  return std::make_shared<KxMapCullObjectPresentation>(object, math::Matrix<float>(), math::Matrix<float>());
}

// A shown presentation placed with `view` and faded to `transparency`: a
// fading object whose transition runs to that alpha at once.
inline std::shared_ptr<KxMapCullObjectPresentation> Faded(float transparency,
                                                          const math::Matrix<float>& view = math::Matrix<float>()) {
  auto object = RectObject(-0.1f, -0.1f, 0.1f, 0.1f);
  object->SetTransitionType(eAnnotationTransitionType_Fading);
  object->SetTransitionDuration(0.0f);
  auto presentation = std::make_shared<KxMapCullObjectPresentation>(object, view, math::Matrix<float>());
  presentation->SetUsesAlphaEffect(true);
  presentation->SetAlpha(transparency);
  presentation->SetCulled(false);
  presentation->UpdateTransition(MakeTestCamera(), 0.0f);
  return presentation;
}

}  // namespace Test
}  // namespace Kx
