#include "RenderEngine/Renderers/KxMapStyleTextureCache.h"

#include "RenderEngine/Engine/KxMapTexture.h"
#include "RenderEngine/Gpu/KxMapTextureLoader.h"

std::shared_ptr<KxMapTexture> KxMapStyleTextureCache::Get(const std::string& name,
                                                          const std::shared_ptr<KxMapTextureLoader>& loader) {
  const auto found = m_textures.find(name);
  if (found != m_textures.end()) return found->second;
  if (!loader) return nullptr;
  // Luminance-alpha, mip-mapped and repeating; the image decides the format.
  std::shared_ptr<KxMapTexture> texture =
      loader->AsyncLoad(name, Kx::Graphics::eColorFormat_LuminanceAlpha, true, Kx::Graphics::eSamplerAddressMode_Wrap,
                        std::weak_ptr<KxMapTile>(), eTileDataType_End);
  m_textures.emplace(name, texture);
  return texture;
}
