#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "RenderEngine/Gpu/KxBitmap.h"

namespace Kx {
namespace Test {

// Encoded images made in the tests themselves: PNG and JPEG through the
// libraries' encoders, BMP, DDS and PVR headers written by hand.

using Bytes = std::vector<uint8_t>;

struct PngImageSpec {
  uint32_t width = 0;
  uint32_t height = 0;
  int colorType = 0;  // PNG_COLOR_TYPE_*
  int bitDepth = 8;
  Bytes rows;  // packed samples, top row (file row 0) first
  Bytes palette;  // r, g, b per entry
  Bytes transparency;  // tRNS chunk: palette alphas, or the 16-bit key samples
  bool interlaced = false;
};
Bytes MakePng(const PngImageSpec& spec);

// components 1 (grey), 3 (RGB) or 4 (CMYK); rows top first. A progressive
// file holds the library's standard series of scans.
Bytes MakeJpeg(uint32_t width, uint32_t height, int components, const Bytes& rows, int quality = 95,
               bool progressive = false);

// 54-byte header followed by the pixel bytes as given.
Bytes MakeBmp(uint32_t width, uint32_t height, const Bytes& pixels, uint16_t bitsPerPixel = 32,
              uint32_t compression = 0, uint16_t planes = 1);

// 128-byte header followed by dataBytes bytes of block data (value = index).
Bytes MakeDds(const std::string& fourCC, uint32_t width, uint32_t height, uint32_t mipCount, size_t dataBytes,
              bool fourCCFlag = true);

// 52-byte version 2 header followed by payload bytes of data.
Bytes MakePvr(uint32_t width, uint32_t height, uint8_t format, uint32_t dataSize, uint32_t alphaMask,
              size_t payload);

KxByteArray ToArray(const Bytes& bytes);

// A committed texture, resources/textures/<name>, as the texture loader
// decodes it: bottom row first. Empty when it cannot be read or decoded.
std::shared_ptr<KxBitmap> DecodeCommittedTexture(const std::string& name);

void PutLE32(Bytes& bytes, size_t at, uint32_t value);

}  // namespace Test
}  // namespace Kx
