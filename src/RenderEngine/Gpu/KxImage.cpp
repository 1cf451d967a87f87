/*
 * Turns encoded image bytes into bitmaps and bitmaps back into BMP bytes. KxDecodeImage hands the
 * same data to one decoder after another, and the status each returns decides whether the next is
 * tried. The BMP codec here works in both directions on 4-byte file pixels, swapping red and blue.
 * KxTakeDecodedImage is the last step for decoders that build a raw pixel array.
 */
#include "RenderEngine/Gpu/KxImage.h"

#include <cstring>

#include "RenderEngine/Gpu/KxDecodedImage.h"
#include "RenderEngine/Gpu/KxLittleEndian.h"

using namespace Kx::Graphics;

namespace {

// 14 bytes of file header and 40 of info header; KxEncodeBMP puts the pixels right after them.
const uint32_t kBmpHeaderSize = 54;

}  // namespace

// A decoder that recognises its data but cannot decode it ends the search: a 24-bit BMP comes back
// as Unsupported and is not offered to the others.
KxImageResult KxDecodeImage(const KxByteArray& data, uint32_t length, bool forceGrayToRGB) {
  KxImageResult result = KxDecodeBMP(data, length);
  if (result.first == eKxImageStatus_UnknownFormat) {
    result = KxDecodeDDS(data, length);
  }
  if (result.first == eKxImageStatus_UnknownFormat) {
    result = KxDecodePVRTC(data, length);
  }
  if (result.first == eKxImageStatus_UnknownFormat) {
    result = KxDecodePNG(data, length, forceGrayToRGB);
  }
  if (result.first == eKxImageStatus_UnknownFormat) {
    result = KxDecodeJPG(data, length);
  }
  return result;
}

KxImageResult KxDecodeBMP(const KxByteArray& data, uint32_t length) {
  const uint8_t* in = data.get();
  if (!in || length < kBmpHeaderSize || in[0] != 'B' || in[1] != 'M') {
    return KxImageFailure(eKxImageStatus_UnknownFormat);
  }
  const uint16_t planes = KxReadLE16(in + 26);
  const uint16_t bitsPerPixel = KxReadLE16(in + 28);
  const uint32_t compression = KxReadLE32(in + 30);
  // Compression 3 (bit fields) is read as plain BGRA: its masks are not looked at.
  if (planes != 1 || bitsPerPixel != 32 || (compression != 0 && compression != 3)) {
    return KxImageFailure(eKxImageStatus_Unsupported);
  }
  const uint32_t width = KxReadLE32(in + 18);
  const uint32_t height = KxReadLE32(in + 22);
  const uint32_t pixelOffset = KxReadLE32(in + 10);
  // 8192 x 8192 passes the side limit but needs 256 MiB, so the byte limit refuses it; 4096 x 4096
  // is exactly 64 MiB and passes.
  if (!KxImageWithinBounds(width, height, 4)) {
    return KxImageFailure(eKxImageStatus_Unsupported);
  }

  // The header's sizes are not trusted: every pixel must lie inside the data.
  // (A top-down file has a negative height, which reads as far too large.)
  const std::optional<uint32_t> size = KxPixelBytes(width, height, 4);
  // Summed in 64 bits, as a pixelOffset near 2^32 would wrap and pass. A 2 x 2 image at offset 54
  // needs a length of at least 70.
  if (!size || uint64_t(pixelOffset) + *size > length) {
    return KxImageFailure(eKxImageStatus_Unsupported);
  }
  KxByteArray pixels = KxAllocateBytes(*size, false);
  if (!pixels) {
    return KxImageFailure(eKxImageStatus_OutOfMemory);
  }
  const uint8_t* src = in + pixelOffset;
  uint8_t* dst = pixels.get();
  // Four-byte pixels leave the rows without padding, so the image is one run.
  for (uint32_t i = 0; i < *size; i += 4) {
    dst[i + 0] = src[i + 2];
    dst[i + 1] = src[i + 1];
    dst[i + 2] = src[i + 0];
    dst[i + 3] = src[i + 3];
  }
  return {eKxImageStatus_Success,
          std::make_shared<KxBitmap>(pixels, *size, width, height, eColorFormat_RGBA, std::vector<uint32_t>{0})};
}

std::tuple<eKxImageStatus, KxByteArray, uint32_t> KxEncodeBMP(const KxBitmap& bitmap) {
  const eColorFormat format = bitmap.GetFormat();
  if (format != eColorFormat_RGB && format != eColorFormat_RGBA) {
    return {eKxImageStatus_UnknownFormat, nullptr, 0};
  }
  const std::optional<uint32_t> imageSize = KxPixelBytes(bitmap.GetWidth(), bitmap.GetHeight(), 4);
  if (!bitmap.HoldsPixels() || !imageSize || *imageSize > UINT32_MAX - kBmpHeaderSize) {
    return {eKxImageStatus_Unsupported, nullptr, 0};
  }
  const uint32_t fileSize = kBmpHeaderSize + *imageSize;
  // Zeroed because the header fields not written below, compression among them, must read as 0.
  KxByteArray bytes = KxAllocateBytes(fileSize, true);
  if (!bytes) {
    return {eKxImageStatus_OutOfMemory, nullptr, 0};
  }
  uint8_t* out = bytes.get();
  out[0] = 'B';
  out[1] = 'M';
  KxWriteLE32(out + 2, fileSize);
  KxWriteLE32(out + 10, kBmpHeaderSize);
  KxWriteLE32(out + 14, 40);
  KxWriteLE32(out + 18, bitmap.GetWidth());
  KxWriteLE32(out + 22, bitmap.GetHeight());  // positive: bottom row first, as in memory
  KxWriteLE16(out + 26, 1);
  KxWriteLE16(out + 28, 32);
  KxWriteLE32(out + 34, *imageSize);

  const uint32_t components = KxComponentCount(format);
  const uint8_t* src = bitmap.GetPixels().get();
  uint8_t* dst = out + kBmpHeaderSize;
  const size_t count = size_t(bitmap.GetWidth()) * bitmap.GetHeight();
  // An RGB pixel 10, 20, 30 is stored as 30, 20, 10, 255.
  for (size_t i = 0; i < count; ++i, src += components, dst += 4) {
    dst[0] = src[2];
    dst[1] = src[1];
    dst[2] = src[0];
    dst[3] = components == 4 ? src[3] : 255;
  }
  return {eKxImageStatus_Success, bytes, fileSize};
}

eColorFormat KxFormatOfSamples(int samples) {
  switch (samples) {
    case 1:
      return eColorFormat_Alpha8;
    case 2:
      return eColorFormat_LuminanceAlpha;
    case 3:
      return eColorFormat_RGB;
    case 4:
      return eColorFormat_RGBA;
    default:
      return eColorFormat_Invalid;
  }
}

// Owns image.pixels from entry, so the caller must not free it, whatever the status. Should
// make_shared fail, the local pointer releases the array on the way to the handler.
KxImageResult KxTakeDecodedImage(const KxDecodedImage& image) {
  try {
    KxByteArray pixels(image.pixels);
    return {eKxImageStatus_Success, std::make_shared<KxBitmap>(pixels, image.size, image.width, image.height,
                                                               image.format, std::vector<uint32_t>{0})};
  } catch (const std::bad_alloc&) {
    return KxImageFailure(eKxImageStatus_OutOfMemory);  // the array was released by the failed constructor
  }
}
