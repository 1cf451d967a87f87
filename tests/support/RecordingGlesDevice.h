#pragma once
#include <memory>
#include <mutex>
#include <vector>

#include "RenderInterface/GLES/KxGLESRenderInterface.h"

namespace Kx {
namespace Test {

// The GLES device, remembering what each texture creation and update was
// given before the real call.
class RecordingGlesDevice : public Graphics::GLESRenderInterface {
 public:
  using Levels = std::vector<std::vector<unsigned char> >;

  struct Upload {
    Graphics::Texture2DParam param;
    Levels levels;
    unsigned x = 0, y = 0;  // updates only
  };

  std::shared_ptr<Graphics::Texture> CreateTexture2D(const Graphics::Texture2DParam& param, const Levels& levels,
                                                     std::shared_ptr<Graphics::SamplerState> sampler) override;
  void UpdateTexture2D(const std::shared_ptr<Graphics::Texture>& texture, const Graphics::Texture2DParam& param,
                       const Levels& levels, unsigned x, unsigned y) override;
  using GLESRenderInterface::CreateTexture2D;
  using GLESRenderInterface::UpdateTexture2D;

  std::vector<Upload> Creations() const;
  std::vector<Upload> Updates() const;

 private:
  mutable std::mutex m_mutex;
  std::vector<Upload> m_creations;
  std::vector<Upload> m_updates;
};

}  // namespace Test
}  // namespace Kx
