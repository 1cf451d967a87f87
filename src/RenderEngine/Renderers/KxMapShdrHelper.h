#pragma once
// Uniform helpers shared by the program classes and the renderers.
#include <cstdint>
#include <memory>
#include <string>

class KxMapColor;
class KxMapTexture;

namespace Kx {
namespace Graphics {
class GpuProgramParam;
class RenderInterface;
}  // namespace Graphics
}  // namespace Kx

class KxMapShdrHelper {
 public:
  // "tex_scale_unif" = (m0, m5) and "tex_offset_unif" = (m12, m13) of the
  // texture's matrix.
  static void SetTextureMatrix(const std::shared_ptr<KxMapTexture>& texture,
                               const std::shared_ptr<Kx::Graphics::GpuProgramParam>& params);
  // Binds the texture to the unit, sets its matrix and "tex_unif" = unit.
  // Nothing for an empty texture or parameter set. Every caller gets the
  // matrix set, whatever the last argument says.
  static void SetTexture(const std::shared_ptr<KxMapTexture>& texture,
                         const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                         const std::shared_ptr<Kx::Graphics::GpuProgramParam>& params,
                         uint32_t textureUnit, bool setMatrix);
  // The colour as four floats, each byte / 255.
  static void SetColor(const std::shared_ptr<Kx::Graphics::GpuProgramParam>& params,
                       const std::string& name, const KxMapColor& color);
};
