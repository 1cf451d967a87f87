#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "RenderInterface/ColorFormat.h"

// Shared byte array: bitmap pixels, and the encoded images they come from.
using KxByteArray = std::shared_ptr<uint8_t[]>;

// A CPU image on its way to a GPU texture: uncompressed pixels, or the whole
// mip chain of a compressed image. Level i runs from its offset to the next
// one, the last level to size. Not locked: handed between threads whole.
class KxBitmap {
 public:
  // No pixels, 0 x 0, format -1, one level at offset 0.
  KxBitmap();
  // Shares the array.
  KxBitmap(const KxByteArray& pixels, uint32_t size, uint32_t width, uint32_t height,
           Kx::Graphics::eColorFormat format, const std::vector<uint32_t>& levelOffsets);
  // Copies size bytes from pixels.
  KxBitmap(const uint8_t* pixels, uint32_t size, uint32_t width, uint32_t height,
           Kx::Graphics::eColorFormat format, const std::vector<uint32_t>& levelOffsets);

  const KxByteArray& GetPixels() const { return m_pixels; }
  uint32_t GetSize() const { return m_size; }
  uint32_t GetWidth() const { return m_width; }
  uint32_t GetHeight() const { return m_height; }
  Kx::Graphics::eColorFormat GetFormat() const { return m_format; }
  const std::vector<uint32_t>& GetLevelOffsets() const { return m_levelOffsets; }

  void SetPixels(const KxByteArray& pixels, uint32_t size);
  void SetWidth(uint32_t width) { m_width = width; }
  void SetHeight(uint32_t height) { m_height = height; }
  void SetFormat(Kx::Graphics::eColorFormat format) { m_format = format; }
  void SetLevelOffsets(const std::vector<uint32_t>& offsets) { m_levelOffsets = offsets; }

  // True for an uncompressed bitmap whose array holds all width x height pixels.
  bool HoldsPixels() const;

  // Upload data. With the whole image (w or h of 0 means the full width or
  // height) out gets one vector per mip level. Otherwise, for uncompressed
  // bitmaps only, one zero-filled w x h vector into which the part of the
  // image inside the rectangle at (x, y) is copied. False, with out empty,
  // when the bitmap cannot give that.
  bool FillSub(std::vector<std::vector<uint8_t>>& out, int x, int y, uint32_t w, uint32_t h) const;

  // Copies the part of the w x h rectangle at (x, y) that lies inside the
  // image into dst, a w x h array of this format: image pixel (x + i, y + j)
  // becomes dst pixel (i, j); the rest of dst is left alone. Requires HoldsPixels().
  void CopyRegion(int x, int y, uint32_t w, uint32_t h, uint8_t* dst) const;

 private:
  KxByteArray m_pixels;
  uint32_t m_size;
  uint32_t m_width;
  uint32_t m_height;
  Kx::Graphics::eColorFormat m_format;
  std::vector<uint32_t> m_levelOffsets;
};

// True for the compressed formats (above 4).
bool IsCompressedFormat(Kx::Graphics::eColorFormat format);

// Bytes (components) of one pixel: 1, 4, 2, 3, 4 for formats 0..4, 4 for the
// compressed ones, 0 for anything else.
uint32_t KxComponentCount(Kx::Graphics::eColorFormat format);

// Bytes of one w x h mip level of a format, in 64 bits: pixels times
// components for the uncompressed formats, whole blocks for the compressed
// ones (DXT 4 x 4 blocks of 8 or 16 bytes; PVRTC 8-byte blocks of 4 x 4 or
// 8 x 4 pixels, at least 2 x 2 blocks). Nothing for a format outside 0..12.
std::optional<uint64_t> KxLevelBytes(uint64_t width, uint64_t height, Kx::Graphics::eColorFormat format);

// Bytes of a width x height RGBA image, when they can be counted in 32 bits;
// the pixel arrays of GPU targets and read-backs are sized by it.
std::optional<uint32_t> KxRgbaBytes(uint32_t width, uint32_t height);

// Byte index of one sample.
uint32_t KxBitmapIndex(const KxBitmap& bitmap, uint32_t row, uint32_t column, uint32_t channel);

// Writes value into one channel of every pixel; nothing when the channel
// is not below the component count.
void KxSetChannel(KxBitmap& bitmap, uint32_t channel, uint8_t value);

// width x height x components as a bitmap size, or nothing when the product
// does not fit the 32-bit size of a bitmap.
std::optional<uint32_t> KxPixelBytes(uint64_t width, uint64_t height, uint64_t components);

// The largest image the decoders accept. The header of an encoded image from
// outside decides how much a decoder allocates, so a few hundred bytes could
// otherwise ask for gigabytes; no map image comes near these bounds.
constexpr uint32_t kKxMaxImageSide = 8192;
constexpr uint64_t kKxMaxImageBytes = uint64_t(64) << 20;

// True when a width x height image of pixels of bytesPerPixel bytes has no
// side over kKxMaxImageSide and at most kKxMaxImageBytes of pixels.
bool KxImageWithinBounds(uint64_t width, uint64_t height, uint64_t bytesPerPixel);

// A new array of n bytes, empty when it cannot be had. zeroed fills it with 0.
KxByteArray KxAllocateBytes(uint64_t n, bool zeroed);
