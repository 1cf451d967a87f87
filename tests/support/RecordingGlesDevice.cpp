#include "support/RecordingGlesDevice.h"

namespace Kx {
namespace Test {

std::shared_ptr<Graphics::Texture> RecordingGlesDevice::CreateTexture2D(
    const Graphics::Texture2DParam& param, const Levels& levels, std::shared_ptr<Graphics::SamplerState> sampler) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_creations.push_back(Upload{param, levels});
  }
  return GLESRenderInterface::CreateTexture2D(param, levels, sampler);
}

void RecordingGlesDevice::UpdateTexture2D(const std::shared_ptr<Graphics::Texture>& texture,
                                          const Graphics::Texture2DParam& param, const Levels& levels, unsigned x,
                                          unsigned y) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_updates.push_back(Upload{param, levels, x, y});
  }
  GLESRenderInterface::UpdateTexture2D(texture, param, levels, x, y);
}

std::vector<RecordingGlesDevice::Upload> RecordingGlesDevice::Creations() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_creations;
}

std::vector<RecordingGlesDevice::Upload> RecordingGlesDevice::Updates() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_updates;
}

}  // namespace Test
}  // namespace Kx
