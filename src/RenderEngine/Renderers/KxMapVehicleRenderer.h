#pragma once
// Draws what belongs to the view's vehicle besides its icon or model: the
// accuracy circle with the accuracy-animation rings ("vehicle"), the ADI
// line ("adi_line") and the two range rings with their borders
// ("range_ring"). The vehicle builds and smooths all geometry; this class
// only draws it, placed at the vehicle. One per engine; rendering thread
// only.
#include <memory>

class KxMapCamera;
class KxMapShaderPack;
class KxMapTexture;
class KxMapVehicle;
struct KxMapContext;
namespace Kx {
namespace Graphics {
class RenderInterface;
}
}  // namespace Kx

class KxMapVehicleRenderer {
 public:
  // The line texture (the engine's default texture) textures the ADI line,
  // the accuracy rings and the range-ring borders.
  explicit KxMapVehicleRenderer(const std::shared_ptr<KxMapTexture>& texture) : m_texture(texture) {}

  // The accuracy circle (once its texture has loaded) and the accuracy
  // rings, depth-tested without depth writes; afterwards the depth test is
  // off and writes are on. Advances the ring animation.
  void Render(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
              const std::shared_ptr<KxMapShaderPack>& shaderPack, const KxMapContext& context) const;
  // The ADI line in its colour and zoom width, fogged when the pack is.
  void RenderADI(const std::shared_ptr<KxMapShaderPack>& shaderPack, const std::shared_ptr<KxMapVehicle>& vehicle,
                 const KxMapCamera& camera) const;
  // Both range-ring fills, then the borders that exist, in their colours
  // as the configuration has them now.
  void RenderRangeRings(const std::shared_ptr<KxMapShaderPack>& shaderPack, const KxMapContext& context) const;

 private:
  std::shared_ptr<KxMapTexture> m_texture;
};
