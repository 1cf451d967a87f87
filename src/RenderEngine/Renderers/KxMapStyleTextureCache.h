#pragma once
// The textures styles name (road, traffic and area patterns), asked of the
// texture loader once per name and kept for the owner's life, whether they
// load or fail: a missing file is not asked for again. Rendering thread only.
#include <map>
#include <memory>
#include <string>

class KxMapTexture;
class KxMapTextureLoader;

class KxMapStyleTextureCache {
 public:
  // The named texture, usually still loading at the first call. Empty
  // without a loader, and then nothing is kept.
  std::shared_ptr<KxMapTexture> Get(const std::string& name, const std::shared_ptr<KxMapTextureLoader>& loader);

 private:
  std::map<std::string, std::shared_ptr<KxMapTexture>> m_textures;
};
