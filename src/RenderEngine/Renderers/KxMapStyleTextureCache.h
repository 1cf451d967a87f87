#pragma once
// The textures styles name (road, traffic and area patterns, sign boards),
// asked of the texture loader once per name and kept for the owner's life,
// whether they load or fail: a missing file is not asked for again.
// Rendering thread only.
#include <map>
#include <memory>
#include <string>

#include "RenderInterface/ColorFormat.h"
#include "RenderInterface/RenderTypes.h"

class KxMapTexture;
class KxMapTextureLoader;

class KxMapStyleTextureCache {
 public:
  // Patterns: luminance-alpha, mip-mapped and repeating (the image decides
  // the format).
  KxMapStyleTextureCache() = default;
  KxMapStyleTextureCache(Kx::Graphics::eColorFormat format, Kx::Graphics::eSamplerAddressMode mode)
      : m_format(format), m_mode(mode) {}

  // The named texture, usually still loading at the first call. Empty
  // without a loader, and then nothing is kept.
  std::shared_ptr<KxMapTexture> Get(const std::string& name, const std::shared_ptr<KxMapTextureLoader>& loader);
  // The texture already asked for by that name; empty when never asked.
  std::shared_ptr<KxMapTexture> Find(const std::string& name) const;

 private:
  Kx::Graphics::eColorFormat m_format = Kx::Graphics::eColorFormat_LuminanceAlpha;
  Kx::Graphics::eSamplerAddressMode m_mode = Kx::Graphics::eSamplerAddressMode_Wrap;
  std::map<std::string, std::shared_ptr<KxMapTexture>> m_textures;
};
