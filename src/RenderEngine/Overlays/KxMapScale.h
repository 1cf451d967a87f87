#pragma once
// The scale bar of one view: a bar and a label that show a round distance
// for the current camera, in metric or English units.
#include <memory>
#include <string>

#include "RenderEngine/Config/KxMapConfHandle.h"

class KxMapCamera;
class KxMapConf;
class KxMapGlyphServer;
class KxMapTexture;
namespace Kx {
namespace Graphics {
class RenderInterface;
}
}  // namespace Kx

class KxMapScale {
 public:
  KxMapScale(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
             const std::shared_ptr<KxMapConf>& conf, const KxMapConfHandle<bool>& englishUnits,
             const std::shared_ptr<KxMapGlyphServer>& glyphServer, float dpi,
             const std::shared_ptr<KxMapTexture>& barTexture, const std::shared_ptr<KxMapTexture>& haloTexture)
      : m_englishUnits(englishUnits), m_barTexture(barTexture), m_haloTexture(haloTexture) {}
  KxMapScale(const KxMapScale&) = delete;
  KxMapScale& operator=(const KxMapScale&) = delete;

  // Build thread: rebuilds bar and label for the camera's scale.
  void Build(const KxMapCamera&) {}

 private:
  KxMapConfHandle<bool> m_englishUnits;
  std::shared_ptr<KxMapTexture> m_barTexture;
  std::shared_ptr<KxMapTexture> m_haloTexture;
};
