/*
 * Keeps the samples in a ring of pixel rows and uploads it so that the texture shows them in age
 * order. AddSampleComponent extends the current row from m_fill, and FinishSample closes that row,
 * advances the ring and uploads.
 */
#include "RenderEngine/Overlays/KxMapStatisticsGraph.h"

#include <algorithm>

#include "RenderEngine/Config/KxMapColor.h"
#include "RenderEngine/Gpu/KxBitmap.h"
#include "RenderEngine/Gpu/KxMapTexture.h"
#include "RenderEngine/Proxy/KxMapTextureLoader.h"

// Without a loader there is no texture: samples are still written to the pixels, but nothing is
// uploaded.
KxMapStatisticsGraph::KxMapStatisticsGraph(std::shared_ptr<KxMapTextureLoader> loader, unsigned size)
    : m_size(size), m_pixels(size_t(size) * size * kBytesPerPixel, 0) {
  if (loader) {
    m_texture = loader->AsyncLoad(m_pixels.data(), static_cast<uint32_t>(m_pixels.size()), size, size,
                                  Kx::Graphics::eColorFormat_RGBA, false, Kx::Graphics::eSamplerAddressMode_Clamp,
                                  false, eTileDataType_End);
  }
}

void KxMapStatisticsGraph::AddSampleComponent(unsigned count, const KxMapColor& colour) {
  // Summed in 64 bits: a huge count fills to the row's end, never wraps back.
  const unsigned end = static_cast<unsigned>(std::min<uint64_t>(uint64_t(m_fill) + count, m_size));
  const uint8_t bytes[kBytesPerPixel] = {colour.r, colour.g, colour.b, colour.a};
  for (unsigned x = m_fill; x < end; ++x)
    std::copy(bytes, bytes + kBytesPerPixel, m_pixels.begin() + m_rowOffset + size_t(x) * kBytesPerPixel);
  m_fill = end;
}

// Filling up to the row's end also overwrites what the row held one round earlier.
void KxMapStatisticsGraph::FinishSample(const KxMapColor&) {
  AddSampleComponent(m_size - m_fill, KxMapColor(0, 0, 0, 255));
  m_fill = 0;
  if (++m_currentRow == m_size) m_currentRow = 0;
  m_rowOffset = size_t(m_currentRow) * m_size * kBytesPerPixel;
  if (!m_texture) return;
  // The oldest sample is in the current row now.
  Upload(m_currentRow, m_size - m_currentRow, 0);
  // With four rows and row 1 current, rows 1 to 3 went to texture rows 0 to 2, and row 0, the
  // newest, goes to texture row 3.
  if (m_currentRow > 0) Upload(0, m_currentRow, m_size - m_currentRow);
}

void KxMapStatisticsGraph::Upload(unsigned first, unsigned rows, unsigned y) {
  const size_t rowBytes = size_t(m_size) * kBytesPerPixel;
  auto bitmap = std::make_shared<KxBitmap>(m_pixels.data() + first * rowBytes, static_cast<uint32_t>(rows * rowBytes),
                                           m_size, rows, Kx::Graphics::eColorFormat_RGBA, std::vector<uint32_t>{0});
  m_texture->Update(bitmap, 0, y);
}
