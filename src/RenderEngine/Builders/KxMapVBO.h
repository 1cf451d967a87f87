#pragma once
// A vertex buffer of one vertex layout. Builders fill the vertices on any
// thread; the rendering thread bakes them into a GPU buffer once, after which
// the CPU copy is freed, or kept (KxMapGpuCopy) to bake again when the
// device has moved to another GL context. The GPU buffer of a destroyed
// vertex buffer waits in the device's graveyard, so it is deleted on the
// rendering thread.
#include <cassert>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "RenderEngine/Builders/KxMapBufferRelease.h"
#include "RenderEngine/Gpu/KxMapStatistics.h"
#include "RenderInterface/RenderInterface.h"

namespace Kx {
namespace Foundation {
class Topic;
}
}  // namespace Kx

// The "KxMapVBO" topic, under which code measuring vertex ranges warns.
Kx::Foundation::Topic& KxMapVBOTopic();
// Logs an Update outside the CPU copy; false so callers can return it.
bool KxMapVBOUpdateOutOfRange(uint64_t first, uint64_t count, uint64_t size);

template <typename VERTEX>
class KxMapVBO {
 public:
  using Geometry = std::vector<VERTEX>;

  // Shares the vertices; an empty pointer gives a buffer that never bakes.
  KxMapVBO(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
           const std::shared_ptr<Geometry>& vertices, KxMapGpuCopy copy = KxMapGpuCopy::Keep)
      : m_usage(0),
        m_vertices(vertices),
        m_count(vertices ? static_cast<uint32_t>(vertices->size()) : 0),
        m_copy(copy),
        m_renderInterface(renderInterface) {}

  // count zero-filled vertices, to be rewritten with Update; usage 3 to 5
  // makes the GPU buffer dynamic.
  KxMapVBO(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface, uint32_t count,
           uint32_t usage, KxMapGpuCopy copy = KxMapGpuCopy::Keep)
      : m_usage(usage),
        m_vertices(std::make_shared<Geometry>(count)),
        m_count(count),
        m_copy(copy),
        m_renderInterface(renderInterface) {}

  KxMapVBO(const KxMapVBO&) = delete;
  KxMapVBO& operator=(const KxMapVBO&) = delete;

  // Takes back from the statistics what Bake added, and nothing for a buffer
  // never baked: the figure counts GPU memory in use.
  virtual ~KxMapVBO() {
    KxMapReleaseGpuBuffer(m_renderInterface.get(), m_gpuBuffer);
    TakeBackStatistics();
  }

  // Rendering thread: uploads the CPU copy the first time it holds vertices,
  // and the kept copy again once the device draws in another GL context
  // (a freed copy leaves nothing to draw); other calls cost one test.
  void Bake() {
    if (!KxMapGpuBufferCurrent(m_renderInterface.get(), m_gpuBuffer, m_bakedGeneration)) {
      TakeBackStatistics();
      m_vertices = std::move(m_kept);
    }
    if (m_gpuBuffer || !m_vertices || m_count == 0) return;
    m_bakedBytes = Bytes(m_count);
    KxMapStatistics::Instance()->LogVbo(static_cast<long long>(m_bakedBytes));
    Kx::Graphics::GpuBufferParam param;
    param.type = 0;
    param.usage = m_usage;
    param.data = reinterpret_cast<const unsigned char*>(m_vertices->data());
    param.size = static_cast<uint32_t>(Bytes(m_count));
    m_gpuBuffer = m_renderInterface->CreateGpuBuffer(param);
    assert(m_gpuBuffer && "m_gpuBuffer");
    m_bakedGeneration = m_renderInterface->ContextGeneration();
    if (m_copy == KxMapGpuCopy::Keep) m_kept = std::move(m_vertices);
    m_vertices.reset();
  }

  // Overwrites vertices first to first + n - 1: in the CPU copy before Bake
  // (on the filling thread), in the GPU buffer after it (rendering thread).
  void Update(const std::shared_ptr<Geometry>& vertices, uint32_t first) {
    if (!vertices || vertices->empty()) return;
    const uint64_t n = vertices->size();
    if (m_vertices) {
      if (first + n > m_vertices->size()) {
        KxMapVBOUpdateOutOfRange(first, n, m_vertices->size());
        assert(!"KxMapVBO::Update beyond the vertices");
        return;
      }
      // The owner may pass the very vector the buffer shares: overlapping
      // ranges, which memcpy leaves undefined.
      std::memmove(static_cast<void*>(m_vertices->data() + first), vertices->data(), Bytes(n));
      return;
    }
    assert(m_gpuBuffer && "m_gpuBuffer");
    if (!m_gpuBuffer) return;
    if (m_kept && first + n <= m_kept->size())
      std::memmove(static_cast<void*>(m_kept->data() + first), vertices->data(), Bytes(n));
    m_renderInterface->BindGpuBuffer(m_gpuBuffer);
    m_renderInterface->UpdateGpuBuffer(
        m_gpuBuffer, reinterpret_cast<unsigned char*>(vertices->data()),
        static_cast<unsigned>(Bytes(n)), static_cast<unsigned>(Bytes(first)));
  }

  uint32_t Count() const { return m_count; }
  uint32_t Usage() const { return m_usage; }
  const std::shared_ptr<Kx::Graphics::GpuBuffer>& GetGpuBuffer() const { return m_gpuBuffer; }
  // The CPU copy; empty once baked.
  const std::shared_ptr<Geometry>& GetVertices() const { return m_vertices; }

  static Kx::Foundation::Topic& VBOTopic() { return KxMapVBOTopic(); }

 private:
  static uint64_t Bytes(uint64_t count) { return count * sizeof(VERTEX); }
  void TakeBackStatistics() {
    if (m_bakedBytes != 0) KxMapStatistics::Instance()->LogVbo(-static_cast<long long>(m_bakedBytes));
    m_bakedBytes = 0;
  }

  uint32_t m_usage;
  std::shared_ptr<Kx::Graphics::GpuBuffer> m_gpuBuffer;
  std::shared_ptr<Geometry> m_vertices;
  // The copy kept after the upload, as the GPU buffer holds it.
  std::shared_ptr<Geometry> m_kept;
  uint32_t m_count;
  KxMapGpuCopy m_copy;
  uint64_t m_bakedBytes = 0;  // what Bake added to the statistics
  uint64_t m_bakedGeneration = 0;  // the device's context generation at Bake
  std::shared_ptr<Kx::Graphics::RenderInterface> m_renderInterface;
};
