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
  uint64_t blockSize;
  if (std::memcmp(in + 84, "DXT1", 4) == 0) {
    format = eColorFormat_DXT1_RGB;
    blockSize = 8;
  } else if (std::memcmp(in + 84, "DXT3", 4) == 0) {
    format = eColorFormat_DXT3;
    blockSize = 16;
  } else if (std::memcmp(in + 84, "DXT5", 4) == 0) {
    format = eColorFormat_DXT5;
    blockSize = 16;
  } else {
    return KxImageFailure(eKxImageStatus_Unsupported);
  }
  const uint32_t height = KxReadLE32(in + 12);
  const uint32_t width = KxReadLE32(in + 16);
  const uint32_t levels = KxReadLE32(in + 28);

  // Every level must lie inside the data, whatever the header claims; that
  // also bounds the loop, since each level takes at least one block.
  std::vector<uint32_t> offsets;
  uint64_t offset = kDdsHeaderSize;
  uint64_t w = width;
  uint64_t h = height;
  for (uint32_t i = 0; i < levels; ++i) {
    const uint64_t levelBytes = blockSize * ((w + 3) / 4) * ((h + 3) / 4);
    if (offset + levelBytes > length) {
      return KxImageFailure(eKxImageStatus_Unsupported);
    }
    offsets.push_back(uint32_t(offset));
    offset += levelBytes;
    w = std::max<uint64_t>(1, w / 2);
    h = std::max<uint64_t>(1, h / 2);
  }
  return Shared(data, length, width, height, format, offsets);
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
  if (end > length) {
    return KxImageFailure(eKxImageStatus_Unsupported);
  }

  // Blocks of 8 bytes, 4 x 4 pixels (4 bpp) or 8 x 4 (2 bpp), at least 2 x 2
  // blocks a level; every level must lie inside the data.
  std::vector<uint32_t> offsets;
  uint64_t offset = kPvrHeaderSize;
  uint64_t w = width;
  uint64_t h = height;
  while (offset < end) {
    const uint64_t bx = std::max<uint64_t>(2, fourBits ? w / 4 : w / 8);
    const uint64_t by = std::max<uint64_t>(2, h / 4);
    const uint64_t levelBytes = 8 * bx * by;
    if (offset + levelBytes > length) {
      return KxImageFailure(eKxImageStatus_Unsupported);
    }
    offsets.push_back(uint32_t(offset));
    offset += levelBytes;
    w = std::max<uint64_t>(1, w / 2);
    h = std::max<uint64_t>(1, h / 2);
  }
  return Shared(data, length, width, height, format, offsets);
}
