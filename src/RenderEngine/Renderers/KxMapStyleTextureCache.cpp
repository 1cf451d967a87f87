/*
 * Looks a name up in the map first and turns to the loader only on a miss.
 */
#include "RenderEngine/Renderers/KxMapStyleTextureCache.h"

#include "RenderEngine/Gpu/KxMapTexture.h"
#include "RenderEngine/Proxy/KxMapTextureLoader.h"

std::shared_ptr<KxMapTexture> KxMapStyleTextureCache::Get(const std::string& name,
                                                          const std::shared_ptr<KxMapTextureLoader>& loader) {
  const auto found = m_textures.find(name);
  if (found != m_textures.end()) return found->second;
  // Checked after the lookup, so a kept texture is returned even without a loader.
  if (!loader) return nullptr;
  std::shared_ptr<KxMapTexture> texture =
      loader->AsyncLoad(name, m_format, true, m_mode, std::weak_ptr<KxMapTile>(), eTileDataType_End);
  // Stored whatever its state, so later calls share this object while it loads.
  m_textures.emplace(name, texture);
  return texture;
}

std::shared_ptr<KxMapTexture> KxMapStyleTextureCache::Find(const std::string& name) const {
  const auto found = m_textures.find(name);
  return found == m_textures.end() ? nullptr : found->second;
}
