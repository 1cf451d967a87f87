/*
 * Prepares the textured building program: the constructor records shader names and vertex layout,
 * and the GPU work waits for the base class's first StartUsing. Colour, texture and scale then
 * pass through base setters, which ignore calls made before a successful load.
 */
#include "RenderEngine/Renderers/KxMapShdrLandmark.h"

#include "RenderEngine/Renderers/KxMapShdrAttributes.h"

KxMapShdrLandmark::KxMapShdrLandmark(
    const std::shared_ptr<IKxMapResourceProxy>& resourceProxy,
    const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface)
    : KxMapShdr<false, false>(resourceProxy, renderInterface) {
  using namespace KxMapShdrAttributes;
  SetProgramNames();
  // The texture coordinates take 4 bytes, so the position starts at byte 4 and ends at 16.
  const Kx::Graphics::InputComponent components[] = {Uv(0), Position(3, 4)};
  SetInputComponents(components, 2);
}

std::shared_ptr<KxMapShdrLandmark> KxMapShdrLandmark::Create(
    const std::shared_ptr<IKxMapResourceProxy>& resourceProxy,
    const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface) {
  return std::make_shared<KxMapShdrLandmark>(resourceProxy, renderInterface);
}

void KxMapShdrLandmark::SetProgramNames() {
  SetShaderNames("shader_landmark.vert", "shader_landmark.frag");
}

void KxMapShdrLandmark::SetColor(const KxMapColor& color) {
  SetColorUniform(UniformValues::color_unif, color);
}

void KxMapShdrLandmark::SetTexture(const std::shared_ptr<KxMapTexture>& texture) {
  // The same number selects the unit for the binding and the value of the sampler uniform.
  const unsigned textureUnit = 0;
  SetTextureUniforms(texture, textureUnit);
}

void KxMapShdrLandmark::SetRenderScale(float scale) {
  SetFloatUniform(UniformValues::render_scale, scale);
}
