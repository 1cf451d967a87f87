#pragma once
// Keeps the GPU objects of textures dropped on any thread until the rendering
// thread releases them, so that GL deletes happen only there.
#include <memory>
#include <mutex>
#include <vector>

namespace Kx {
namespace Graphics {
class SamplerState;
class Texture;
}  // namespace Graphics
}  // namespace Kx

class KxMapTextureGraveyard {
 public:
  KxMapTextureGraveyard() = default;
  // What is still buried is released on the destroying thread.
  ~KxMapTextureGraveyard() = default;
  KxMapTextureGraveyard(const KxMapTextureGraveyard&) = delete;
  KxMapTextureGraveyard& operator=(const KxMapTextureGraveyard&) = delete;

  // Any thread; empty pointers are ignored.
  void Bury(std::shared_ptr<Kx::Graphics::Texture> texture,
            std::shared_ptr<Kx::Graphics::SamplerState> sampler);
  // Rendering thread: releases every buried object that nothing else holds.
  void Prune();
  // Objects buried and not yet released.
  size_t Size() const;

 private:
  mutable std::mutex m_mutex;
  std::vector<std::shared_ptr<Kx::Graphics::Texture>> m_textures;
  std::vector<std::shared_ptr<Kx::Graphics::SamplerState>> m_samplers;
};
