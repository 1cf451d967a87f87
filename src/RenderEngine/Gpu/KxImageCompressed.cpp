// Decoders of the compressed texture containers (DDS, PVR). Neither copies:
// the bitmap shares the encoded array and records where each mip level starts.
#include <algorithm>
#include <cstring>

#include "RenderEngine/Gpu/KxImage.h"
#include "RenderEngine/Gpu/KxLittleEndian.h"

using namespace Kx::Graphics;

namespace {

const uint32_t kDdsHeaderSize = 128;  // magic and the 124-byte header
const uint32_t kDdsFourCCFlag = 0x4;
const uint32_t kPvrHeaderSize = 52;
const uint8_t kPvrFormat2bpp = 24;
const uint8_t kPvrFormat4bpp = 25;

// The mip levels of a container, stored one after the other. Every level
// must lie inside the data, whatever the header claims.
class MipChain {
 public:
  MipChain(uint64_t first, uint32_t width, uint32_t height, uint32_t length)
      : m_offset(first), m_width(width), m_height(height), m_length(length) {}

  uint64_t Width() const { return m_width; }
  uint64_t Height() const { return m_height; }
  uint64_t Offset() const { return m_offset; }
  const std::vector<uint32_t>& Offsets() const { return m_offsets; }

  // Records a level of that many bytes at the current offset and halves the
  // size (at least 1); false when the level would run past the data.
  bool Add(uint64_t levelBytes) {
    if (m_offset + levelBytes > m_length) {
      return false;
    }
    m_offsets.push_back(uint32_t(m_offset));
    m_offset += levelBytes;
    m_width = std::max<uint64_t>(1, m_width / 2);
    m_height = std::max<uint64_t>(1, m_height / 2);
    return true;
  }

 private:
  uint64_t m_offset;
  uint64_t m_width;
  uint64_t m_height;
  uint32_t m_length;
  std::vector<uint32_t> m_offsets;
};

KxImageResult Shared(const KxByteArray& data, uint32_t length, uint32_t width, uint32_t height,
                     eColorFormat format, const std::vector<uint32_t>& offsets) {
  return {eKxImageStatus_Success, std::make_shared<KxBitmap>(data, length, width, height, format, offsets)};
}

}  // namespace

KxImageResult KxDecodeDDS(const KxByteArray& data, uint32_t length) {
  const uint8_t* in = data.get();
  if (!in || length < 4 || std::memcmp(in, "DDS ", 4) != 0) {
    return KxImageFailure(eKxImageStatus_UnknownFormat);
  }
  if (length < kDdsHeaderSize) {
    return KxImageFailure(eKxImageStatus_Unsupported);  // a DDS cut inside its header
  }
  if ((KxReadLE32(in + 80) & kDdsFourCCFlag) == 0) {
    return KxImageFailure(eKxImageStatus_UnknownFormat);
  }
  eColorFormat format;
  if (std::memcmp(in + 84, "DXT1", 4) == 0) {
    format = eColorFormat_DXT1_RGB;
  } else if (std::memcmp(in + 84, "DXT3", 4) == 0) {
    format = eColorFormat_DXT3;
  } else if (std::memcmp(in + 84, "DXT5", 4) == 0) {
    format = eColorFormat_DXT5;
  } else {
    return KxImageFailure(eKxImageStatus_Unsupported);
  }
  const uint32_t height = KxReadLE32(in + 12);
  const uint32_t width = KxReadLE32(in + 16);
  const uint32_t levels = KxReadLE32(in + 28);
  if (!KxImageWithinBounds(width, height, KxComponentCount(format))) {
    return KxImageFailure(eKxImageStatus_Unsupported);
  }

  // Every level after the first takes at least one block, so the data bounds the walk.
  MipChain chain(kDdsHeaderSize, width, height, length);
  for (uint32_t i = 0; i < levels; ++i) {
    if (!chain.Add(*KxLevelBytes(chain.Width(), chain.Height(), format))) {
      return KxImageFailure(eKxImageStatus_Unsupported);
    }
  }
  return Shared(data, length, width, height, format, chain.Offsets());
}

KxImageResult KxDecodePVRTC(const KxByteArray& data, uint32_t length) {
  const uint8_t* in = data.get();
  if (!in || length < 48 || std::memcmp(in + 44, "PVR!", 4) != 0) {
    return KxImageFailure(eKxImageStatus_UnknownFormat);
  }
  const uint8_t pvrFormat = in[16];
  if (pvrFormat != kPvrFormat2bpp && pvrFormat != kPvrFormat4bpp) {
    return KxImageFailure(eKxImageStatus_UnknownFormat);
  }
  if (length < kPvrHeaderSize) {
    return KxImageFailure(eKxImageStatus_Unsupported);  // cut inside its header
  }
  const bool fourBits = pvrFormat == kPvrFormat4bpp;
  const bool alpha = KxReadLE32(in + 40) != 0;
  const eColorFormat format = fourBits ? (alpha ? eColorFormat_PVRTC_RGBA_4BPP : eColorFormat_PVRTC_RGB_4BPP)
                                       : (alpha ? eColorFormat_PVRTC_RGBA_2BPP : eColorFormat_PVRTC_RGB_2BPP);
  const uint32_t height = KxReadLE32(in + 4);
  const uint32_t width = KxReadLE32(in + 8);
  const uint64_t end = uint64_t(kPvrHeaderSize) + KxReadLE32(in + 20);
  if (end > length || !KxImageWithinBounds(width, height, KxComponentCount(format))) {
    return KxImageFailure(eKxImageStatus_Unsupported);
  }

  // Every level takes at least 2 x 2 blocks, so the data bounds the walk.
  MipChain chain(kPvrHeaderSize, width, height, length);
  while (chain.Offset() < end) {
    if (!chain.Add(*KxLevelBytes(chain.Width(), chain.Height(), format))) {
      return KxImageFailure(eKxImageStatus_Unsupported);
    }
  }
  return Shared(data, length, width, height, format, chain.Offsets());
}
