/*
 * Names the shader pair and vertex layout in the constructor, which is all the base class needs to
 * load the program at its first StartUsing. The setters write through the base class and do
 * nothing until that load has succeeded, so call them after StartUsing.
 */
#include "RenderEngine/Renderers/KxMapShdrBuilding.h"

#include "RenderEngine/Renderers/KxMapShdrAttributes.h"

KxMapShdrBuilding::KxMapShdrBuilding(
    const std::shared_ptr<IKxMapResourceProxy>& resourceProxy,
    const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface)
    : KxMapShdr<false, false>(resourceProxy, renderInterface) {
  using namespace KxMapShdrAttributes;
  SetProgramNames();
  // The colour fills bytes 0 to 3, so the three position floats run from byte 4 to 16.
  const Kx::Graphics::InputComponent components[] = {Color(0), Position(3, 4)};
  SetInputComponents(components, 2);
}

std::shared_ptr<KxMapShdrBuilding> KxMapShdrBuilding::Create(
    const std::shared_ptr<IKxMapResourceProxy>& resourceProxy,
    const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface) {
  return std::make_shared<KxMapShdrBuilding>(resourceProxy, renderInterface);
}

void KxMapShdrBuilding::SetProgramNames() {
  SetShaderNames("shader_building.vert", "shader_building.frag");
}

void KxMapShdrBuilding::SetRenderMode(bool night) {
  SetFloatUniform(UniformValues::render_mode_flag, night ? 1.0f : 0.0f);
}

void KxMapShdrBuilding::SetRenderScale(float scale) {
  SetFloatUniform(UniformValues::render_scale, scale);
}
