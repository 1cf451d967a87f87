#pragma once
// A 16-bit index buffer drawn as a triangle strip. Filled on any thread and
// baked into a GPU buffer on the rendering thread, which frees the CPU copy
// or keeps it (KxMapGpuCopy) to bake again in another GL context. Its GPU
// buffer goes through the device's graveyard like a vertex buffer's, so the
// GL object is always deleted on the rendering thread.
#include <cstdint>
#include <memory>
#include <vector>

#include "RenderEngine/Builders/KxMapBufferRelease.h"
#include "RenderInterface/RenderInterface.h"

class KxMapIBO {
 public:
  explicit KxMapIBO(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                    KxMapGpuCopy copy = KxMapGpuCopy::Keep);
  // Shares the indices.
  KxMapIBO(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
           const std::shared_ptr<std::vector<uint16_t> >& indices, KxMapGpuCopy copy = KxMapGpuCopy::Keep);
  KxMapIBO(const KxMapIBO&) = delete;
  KxMapIBO& operator=(const KxMapIBO&) = delete;
  virtual ~KxMapIBO();

  // The filling thread, before Bake.
  void Add(unsigned short index);
  // The size of the CPU copy while it exists, else the count baked.
  uint32_t Count() const;
  // Rendering thread: uploads the CPU copy the first time it holds indices,
  // and the kept copy again once the device draws in another GL context.
  void Bake();

  Kx::Graphics::ePrimitiveTopology PrimitiveType() const { return m_primitiveType; }
  const std::shared_ptr<Kx::Graphics::GpuBuffer>& GetGpuBuffer() const { return m_gpuBuffer; }
  // The CPU copy; empty once baked.
  const std::shared_ptr<std::vector<uint16_t> >& GetIndices() const { return m_indices; }

 private:
  std::shared_ptr<Kx::Graphics::RenderInterface> m_renderInterface;
  Kx::Graphics::ePrimitiveTopology m_primitiveType;
  void TakeBackStatistics();

  std::shared_ptr<std::vector<uint16_t> > m_indices;
  // The copy kept after the upload.
  std::shared_ptr<std::vector<uint16_t> > m_kept;
  uint32_t m_count;
  uint32_t m_usage;
  KxMapGpuCopy m_copy;
  std::shared_ptr<Kx::Graphics::GpuBuffer> m_gpuBuffer;
  uint64_t m_bakedBytes = 0;  // what Bake added to the statistics
  uint64_t m_bakedGeneration = 0;  // the device's context generation at Bake
};
