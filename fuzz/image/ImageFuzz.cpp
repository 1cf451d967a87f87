// Encoded images from tiles, imagery, textures and icons, through every
// decoder with both grey flags.
#include <cstdint>
#include <cstring>
#include <vector>

#include "FuzzCheck.h"
#include "RenderEngine/Gpu/KxImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > UINT32_MAX) return 0;
  KxByteArray bytes(new uint8_t[size]);
  if (size > 0) std::memcpy(bytes.get(), data, size);
  for (const bool forceGrayToRGB : {false, true}) {
    const KxImageResult result = KxDecodeImage(bytes, uint32_t(size), forceGrayToRGB);
    if (result.first != eKxImageStatus_Success) {
      VELMARA_FUZZ_CHECK(!result.second);
      continue;
    }
    const KxBitmap& bitmap = *result.second;
    VELMARA_FUZZ_CHECK(KxImageWithinBounds(bitmap.GetWidth(), bitmap.GetHeight(), 1));
    VELMARA_FUZZ_CHECK(IsCompressedFormat(bitmap.GetFormat()) || bitmap.HoldsPixels());
    // The upload data of every level (a DDS may declare none): reads each
    // byte the bitmap claims.
    std::vector<std::vector<uint8_t>> levels;
    VELMARA_FUZZ_CHECK(bitmap.FillSub(levels, 0, 0, 0, 0));
  }
  return 0;
}
