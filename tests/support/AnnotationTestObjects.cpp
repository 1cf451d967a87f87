/*
 * Builds a screen annotation directly from its constructor, with a bare icon and null for its
 * other objects, so no style is needed.
 */
#include "support/AnnotationTestObjects.h"

#include "RenderEngine/Config/KxMapAnnotationParams.h"
#include "RenderEngine/Overlays/KxMapAnnotationScreen.h"
#include "RenderEngine/Overlays/KxMapScreenIcon.h"

namespace Kx {
namespace Test {

std::shared_ptr<KxMapAnnotationScreen> ScreenAnnotationAt(const math::DM5Position& p) {
  auto icon = std::make_shared<KxMapScreenIcon>(KxMapAnnotationParams(nullptr, "", 0), nullptr);
  auto annotation = std::make_shared<KxMapAnnotationScreen>(nullptr, icon, nullptr, nullptr, "",
                                                            KxMapAnnotationScreen::eState_Idle);
  // The constructor call carries no position, so it is set before the annotation is returned.
  annotation->SetWorldPos(p);
  return annotation;
}

}  // namespace Test
}  // namespace Kx
