#pragma once
#include <memory>
#include <mutex>
#include <set>

#include "RenderInterface/GpuResources.h"

namespace Kx {
namespace Graphics {

// Keeps GPU buffers dropped on any thread until nothing else refers to them,
// then releases them on the rendering thread, where deleting the GL buffer
// is allowed.
class GpuBufferGraveyard {
 public:
  GpuBufferGraveyard() = default;
  ~GpuBufferGraveyard();
  GpuBufferGraveyard(const GpuBufferGraveyard&) = delete;
  GpuBufferGraveyard& operator=(const GpuBufferGraveyard&) = delete;

  // Any thread; a buffer already parked is kept once.
  void push(const std::shared_ptr<GpuBuffer>& buffer);
  // Rendering thread only: destroys every buffer that only the graveyard
  // still refers to.
  void prune();

 private:
  std::mutex m_mutex;
  std::set<std::shared_ptr<GpuBuffer>, std::owner_less<std::shared_ptr<GpuBuffer> > > m_buffers;
};

}  // namespace Graphics
}  // namespace Kx
