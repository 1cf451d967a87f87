/*
 * Passes objects from the threads that bury them to the one that prunes, through two lists behind
 * one mutex. Bury only appends; Prune moves what nobody else holds into local lists, which free it
 * once the lock is gone, so a slow release doesn't hold up a thread that is burying.
 */
#include "RenderEngine/Gpu/KxMapTextureGraveyard.h"

#include <algorithm>

#include "RenderInterface/GpuResources.h"

namespace {

// Moves the objects only the graveyard holds into `released`, so that they
// are destroyed after the graveyard's lock is given up.
template <typename T>
void TakeUnshared(std::vector<std::shared_ptr<T>>& buried, std::vector<std::shared_ptr<T>>& released) {
  // A count above 1 means someone still holds the object, so it stays at the front for a later
  // Prune.
  auto alive = std::stable_partition(buried.begin(), buried.end(),
                                     [](const std::shared_ptr<T>& p) { return p.use_count() > 1; });
  std::move(alive, buried.end(), std::back_inserter(released));
  buried.erase(alive, buried.end());
}

}  // namespace

void KxMapTextureGraveyard::Bury(std::shared_ptr<Kx::Graphics::Texture> texture,
                                 std::shared_ptr<Kx::Graphics::SamplerState> sampler) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (texture) m_textures.push_back(std::move(texture));
  if (sampler) m_samplers.push_back(std::move(sampler));
}

void KxMapTextureGraveyard::Prune() {
  std::vector<std::shared_ptr<Kx::Graphics::Texture>> textures;
  std::vector<std::shared_ptr<Kx::Graphics::SamplerState>> samplers;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    TakeUnshared(m_textures, textures);
    TakeUnshared(m_samplers, samplers);
  }
}

size_t KxMapTextureGraveyard::Size() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_textures.size() + m_samplers.size();
}
