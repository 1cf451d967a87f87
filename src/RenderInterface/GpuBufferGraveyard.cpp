#include "RenderInterface/GpuBufferGraveyard.h"

namespace Kx {
namespace Graphics {

GpuBufferGraveyard::~GpuBufferGraveyard() {
  prune();
  std::lock_guard<std::mutex> lock(m_mutex);
  m_buffers.clear();
}

void GpuBufferGraveyard::push(const std::shared_ptr<GpuBuffer>& buffer) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_buffers.insert(buffer);
}

void GpuBufferGraveyard::prune() {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (auto it = m_buffers.begin(); it != m_buffers.end();) {
    // An empty pointer has a use count of 0 and stays until destruction.
    if (it->use_count() == 1)
      it = m_buffers.erase(it);
    else
      ++it;
  }
}

}  // namespace Graphics
}  // namespace Kx
