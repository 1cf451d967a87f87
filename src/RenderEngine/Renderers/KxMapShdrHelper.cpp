/*
 * Writes texture and colour values into a program's parameter set and keeps no state of its own.
 * SetTexture binds the texture, sends its scale and offset through SetTextureMatrix, then points
 * the sampler at the unit.
 */
#include "RenderEngine/Renderers/KxMapShdrHelper.h"

#include "RenderEngine/Config/KxMapColor.h"
#include "RenderEngine/Gpu/KxMapTexture.h"
#include "RenderEngine/Renderers/UniformValues.h"
#include "RenderInterface/RenderInterface.h"

void KxMapShdrHelper::SetTextureMatrix(
    const std::shared_ptr<KxMapTexture>& texture,
    const std::shared_ptr<Kx::Graphics::GpuProgramParam>& params) {
  if (!texture || !params) return;
  const float* m = texture->GetTextureMatrix().data();
  // Elements 0 and 5 are the x and y scale, 12 and 13 the translation; a rotation in the other
  // elements would be lost.
  const float scale[2] = {m[0], m[5]};
  const float offset[2] = {m[12], m[13]};
  params->SetFloat(UniformValues::tex_scale_unif, 1, scale);
  params->SetFloat(UniformValues::tex_offset_unif, 1, offset);
}

void KxMapShdrHelper::SetTexture(
    const std::shared_ptr<KxMapTexture>& texture,
    const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
    const std::shared_ptr<Kx::Graphics::GpuProgramParam>& params, uint32_t textureUnit, bool) {
  if (!texture || !params) return;
  // Without a render interface only the binding is skipped; the uniforms are still set.
  if (renderInterface) renderInterface->BindTexture(texture->GetTexture(), textureUnit);
  SetTextureMatrix(texture, params);
  params->SetInteger(UniformValues::tex_unif, static_cast<int>(textureUnit));
}

void KxMapShdrHelper::SetColor(const std::shared_ptr<Kx::Graphics::GpuProgramParam>& params,
                               const std::string& name, const KxMapColor& color) {
  if (!params) return;
  // The float divisor matters: 128 gives about 0.502, where integer division would give 0.
  const float rgba[4] = {color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, color.a / 255.0f};
  params->SetFloat(name, 1, rgba);
}
