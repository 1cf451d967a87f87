/*
 * Works out the level data and GPU size for a bitmap in the constructor, without calling the
 * render interface. Compressed images keep their size, while uncompressed ones are padded to a
 * square unless mips are disabled. A failed step leaves its reason in m_failure.
 */
#include "RenderEngine/Gpu/KxMapTextureLevels.h"

#include <algorithm>

#include "RenderEngine/Gpu/KxBitmap.h"

namespace {

// The smallest power of two not below n (1 for 0).
uint64_t NextPowerOfTwo(uint64_t n) {
  uint64_t p = 1;
  while (p < n) p <<= 1;
  return p;
}

}  // namespace

KxMapTextureLevels::KxMapTextureLevels(const std::shared_ptr<KxBitmap>& bitmap, KxMapTexture::eMipPolicy policy)
    : m_bitmap(bitmap) {
  // An empty bitmap sets no m_failure; Empty is what reports it.
  if (Empty()) return;
  m_compressed = IsCompressedFormat(bitmap->GetFormat());
  if (m_compressed) {
    MakeCompressed();
  } else {
    MakeUncompressed(policy);
  }
}

bool KxMapTextureLevels::Empty() const { return !m_bitmap || !m_bitmap->GetPixels(); }

void KxMapTextureLevels::MakeCompressed() {
  m_gpuWidth = m_bitmap->GetWidth();
  m_gpuHeight = m_bitmap->GetHeight();
  if (!m_bitmap->FillSub(m_levels, 0, 0, 0, 0)) m_failure = "mip levels outside the image data";
}

void KxMapTextureLevels::MakeUncompressed(KxMapTexture::eMipPolicy policy) {
  if (!m_bitmap->HoldsPixels()) {
    m_failure = "the pixels do not fill the image";
    return;
  }
  m_gpuWidth = m_bitmap->GetWidth();
  m_gpuHeight = m_bitmap->GetHeight();
  if (policy != KxMapTexture::eMipPolicy_Disable) {
    // Every texture that may carry mips is a power-of-two square.
    const uint64_t side = std::max(NextPowerOfTwo(m_gpuWidth), NextPowerOfTwo(m_gpuHeight));
    // A 100 x 40 image gets side 128. A side above 2^31 would come out as 2^32, which the cast to
    // 32 bits below would turn into 0.
    if (side > (uint64_t(1) << 31)) {
      m_failure = "image too large to pad";
      return;
    }
    m_gpuWidth = m_gpuHeight = static_cast<uint32_t>(side);
  }
  if (!m_bitmap->FillSub(m_levels, 0, 0, m_gpuWidth, m_gpuHeight)) {
    m_failure = "out of memory for the padded image";
    return;
  }
  if (KxMapTexture::BuildsChainOnCpu(policy)) {
    KxAppendMipChain(m_levels, m_gpuWidth, m_gpuHeight, KxComponentCount(m_bitmap->GetFormat()));
  }
}
