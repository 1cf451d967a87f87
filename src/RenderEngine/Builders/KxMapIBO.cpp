/*
 * Collects 16-bit indices in a CPU vector and uploads them into a GPU buffer. The vector pointer
 * doubles as the state: set while filling, null once baked, when the vector is either let go or
 * parked in m_kept. Once the buffer is no longer current for the device, Bake moves the parked
 * vector back and goes through the same upload again.
 */
#include "RenderEngine/Builders/KxMapIBO.h"

#include <cassert>

#include "RenderEngine/Builders/KxMapBufferRelease.h"
#include "RenderEngine/Gpu/KxMapStatistics.h"
#include "foundation/Log.h"

KX_LOG_INIT();

namespace {
Kx::Foundation::Topic s_topic("KxMapIBO");
}

KxMapIBO::KxMapIBO(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface, KxMapGpuCopy copy)
    : KxMapIBO(renderInterface, std::make_shared<std::vector<uint16_t> >(), copy) {}

KxMapIBO::KxMapIBO(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                   const std::shared_ptr<std::vector<uint16_t> >& indices, KxMapGpuCopy copy)
    : m_renderInterface(renderInterface),
      m_primitiveType(Kx::Graphics::ePrimitiveTopology_TriangleStrip),
      m_indices(indices),
      m_count(indices ? static_cast<uint32_t>(indices->size()) : 0),
      m_usage(0),
      m_copy(copy) {}

KxMapIBO::~KxMapIBO() {
  TakeBackStatistics();
  // Deleting the GL buffer here could happen off the rendering thread.
  KxMapReleaseGpuBuffer(m_renderInterface.get(), m_gpuBuffer);
}

void KxMapIBO::TakeBackStatistics() {
  // Only what Bake added: an index buffer never baked uses no GPU memory.
  if (m_bakedBytes != 0) KxMapStatistics::Instance()->LogVbo(-static_cast<long long>(m_bakedBytes));
  // Zeroing lets this run twice without counting twice: Bake may have called it before the
  // destructor does.
  m_bakedBytes = 0;
}

void KxMapIBO::Add(unsigned short index) {
  if (!m_indices) {
    KX_LOG(s_topic, Kx::Foundation::LogLevel_Error)
        << "KxMapIBO::Add after Bake; index " << index << " dropped";
    assert(!"KxMapIBO::Add after Bake");
    return;
  }
  m_indices->push_back(index);
}

uint32_t KxMapIBO::Count() const {
  return m_indices ? static_cast<uint32_t>(m_indices->size()) : m_count;
}

void KxMapIBO::Bake() {
  // With a kept copy the indices come back for another upload. Without one m_kept is null, so
  // m_indices becomes null and the next test returns.
  if (!KxMapGpuBufferCurrent(m_renderInterface.get(), m_gpuBuffer, m_bakedGeneration)) {
    TakeBackStatistics();
    m_indices = std::move(m_kept);
  }
  if (m_gpuBuffer || !m_indices || m_indices->empty()) return;
  const uint32_t count = Count();
  // Two bytes an index, widened before the multiplication: 300 indices count as 600 bytes.
  m_bakedBytes = uint64_t(count) * 2;
  KxMapStatistics::Instance()->LogVbo(static_cast<long long>(m_bakedBytes));
  Kx::Graphics::GpuBufferParam param;
  param.type = 1;
  param.usage = m_usage;
  param.data = reinterpret_cast<const unsigned char*>(m_indices->data());
  param.size = count * 2;
  m_gpuBuffer = m_renderInterface->CreateGpuBuffer(param);
  assert(m_gpuBuffer && "m_gpuBuffer");
  m_bakedGeneration = m_renderInterface->ContextGeneration();
  m_count = count;
  // The move already leaves m_indices null. The reset below matters in the other mode, where it
  // drops only this object's share of a vector the caller may still hold.
  if (m_copy == KxMapGpuCopy::Keep) m_kept = std::move(m_indices);
  m_indices.reset();
}
