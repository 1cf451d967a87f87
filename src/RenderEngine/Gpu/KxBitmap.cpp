/*
 * Keeps an image's pixels with their dimensions, format and level offsets, and computes the byte
 * counts that go with them. The constructors and SetPixels store what they are given without
 * comparing it with the dimensions; HoldsPixels makes that comparison before FillSub cuts out a
 * rectangle or KxSetChannel writes. FillSub copies either all levels or one rectangle, the latter
 * through CopyRegion, which clips it to the image.
 */
#include "RenderEngine/Gpu/KxBitmap.h"

#include <algorithm>
#include <cstring>
#include <new>

using Kx::Graphics::eColorFormat;

// The invalid format makes HoldsPixels false, while the single offset 0 still counts as one level,
// so FillSub of the whole gives one empty vector.
KxBitmap::KxBitmap()
    : m_size(0), m_width(0), m_height(0), m_format(Kx::Graphics::eColorFormat_Invalid), m_levelOffsets{0} {}

KxBitmap::KxBitmap(const KxByteArray& pixels, uint32_t size, uint32_t width, uint32_t height,
                   eColorFormat format, const std::vector<uint32_t>& levelOffsets)
    : m_pixels(pixels),
      m_size(size),
      m_width(width),
      m_height(height),
      m_format(format),
      m_levelOffsets(levelOffsets) {}

KxBitmap::KxBitmap(const uint8_t* pixels, uint32_t size, uint32_t width, uint32_t height,
                   eColorFormat format, const std::vector<uint32_t>& levelOffsets)
    : m_pixels(new uint8_t[size]),
      m_size(size),
      m_width(width),
      m_height(height),
      m_format(format),
      m_levelOffsets(levelOffsets) {
  if (size > 0) {
    std::memcpy(m_pixels.get(), pixels, size);
  }
}

// Dimensions, format and level offsets stay as they were, so the new buffer must be laid out for
// them.
void KxBitmap::SetPixels(const KxByteArray& pixels, uint32_t size) {
  m_pixels = pixels;
  m_size = size;
}

bool KxBitmap::HoldsPixels() const {
  const uint32_t components = KxComponentCount(m_format);
  if (components == 0 || IsCompressedFormat(m_format)) {
    return false;
  }
  // Only width x height is measured: a 4 x 4 RGB image needs 48 bytes, and a larger buffer passes
  // too. A null array passes only when no bytes are needed.
  const std::optional<uint32_t> bytes = KxPixelBytes(m_width, m_height, components);
  return bytes && m_size >= *bytes && (m_pixels || *bytes == 0);
}

bool KxBitmap::FillSub(std::vector<std::vector<uint8_t>>& out, int x, int y, uint32_t w,
                       uint32_t h) const {
  out.clear();
  // Zero means the full side, not the rest of it: w = 0 at x = 5 in an image 8 wide asks for
  // columns 5 to 12, of which the last five stay zero.
  if (w == 0) {
    w = m_width;
  }
  if (h == 0) {
    h = m_height;
  }

  if (x == 0 && y == 0 && w == m_width && h == m_height) {
    // Every level as it is; the offsets must step forward inside the array.
    if (!m_pixels && m_size > 0) {
      return false;
    }
    try {
      for (size_t i = 0; i < m_levelOffsets.size(); ++i) {
        const uint32_t begin = m_levelOffsets[i];
        // A level ends where the next begins, the last one at m_size: offsets 0, 64, 80 with size
        // 84 give 64, 16 and 4 bytes.
        const uint32_t end = i + 1 < m_levelOffsets.size() ? m_levelOffsets[i + 1] : m_size;
        if (begin > end || end > m_size) {
          out.clear();
          return false;
        }
        out.emplace_back();
        if (begin < end) {
          out.back().assign(m_pixels.get() + begin, m_pixels.get() + end);
        }
      }
    } catch (const std::bad_alloc&) {
      out.clear();
      return false;
    }
    return true;
  }

  if (!HoldsPixels()) {
    return false;
  }
  const uint32_t components = KxComponentCount(m_format);
  const std::optional<uint32_t> bytes = KxPixelBytes(w, h, components);
  if (!bytes) {
    return false;
  }
  try {
    // Filled with zeros because CopyRegion leaves the pixels outside the image untouched.
    out.emplace_back(*bytes, 0);
  } catch (const std::bad_alloc&) {
    out.clear();
    return false;
  }

  CopyRegion(x, y, w, h, out.front().data());
  return true;
}

void KxBitmap::CopyRegion(int x, int y, uint32_t w, uint32_t h, uint8_t* dst) const {
  // Columns and rows of the rectangle that lie inside the image.
  const int64_t i0 = std::max<int64_t>(0, -int64_t(x));
  // With x = -2, w = 5 and an image 10 wide, i0 is 2 and i1 is 5, so source columns 0 to 2 land in
  // destination columns 2 to 4.
  const int64_t i1 = std::min<int64_t>(w, int64_t(m_width) - x);
  const int64_t j0 = std::max<int64_t>(0, -int64_t(y));
  const int64_t j1 = std::min<int64_t>(h, int64_t(m_height) - y);
  // Without this return a negative width would turn into a huge size_t in run; an empty range of
  // rows just skips the loop.
  if (i0 >= i1) {
    return;
  }
  const uint32_t components = KxComponentCount(m_format);
  const size_t run = size_t(i1 - i0) * components;
  for (int64_t j = j0; j < j1; ++j) {
    const size_t from = (size_t(y + j) * m_width + size_t(x + i0)) * components;
    const size_t to = (size_t(j) * w + size_t(i0)) * components;
    std::memcpy(dst + to, m_pixels.get() + from, run);
  }
}

// Rests on the order of the enum: compressed formats must come after RGBA.
bool IsCompressedFormat(eColorFormat format) { return format > Kx::Graphics::eColorFormat_RGBA; }

uint32_t KxComponentCount(eColorFormat format) {
  switch (format) {
    case Kx::Graphics::eColorFormat_Alpha8:
      return 1;
    case Kx::Graphics::eColorFormat_LuminanceAlpha:
      return 2;
    case Kx::Graphics::eColorFormat_RGB:
      return 3;
    case Kx::Graphics::eColorFormat_Invalid:
      return 0;
    default:
      // Formats not named above give 4 unless they sort below Invalid, compressed ones included,
      // so a non-zero count does not prove plain pixels; HoldsPixels therefore asks
      // IsCompressedFormat as well.
      return format < Kx::Graphics::eColorFormat_Invalid ? 0 : 4;
  }
}

std::optional<uint64_t> KxLevelBytes(uint64_t width, uint64_t height, eColorFormat format) {
  using namespace Kx::Graphics;
  // Each factor stays below 2^33, so no product of two of them wraps.
  width = std::min<uint64_t>(width, UINT32_MAX);
  height = std::min<uint64_t>(height, UINT32_MAX);
  switch (format) {
    case eColorFormat_DXT1_RGB:
    case eColorFormat_DXT1_RGBA:
      // Partial 4 x 4 blocks count as whole ones: 5 x 5 pixels take 2 x 2 blocks, 32 bytes.
      return 8 * ((width + 3) / 4) * ((height + 3) / 4);
    case eColorFormat_DXT3:
    case eColorFormat_DXT5:
      return 16 * ((width + 3) / 4) * ((height + 3) / 4);
    case eColorFormat_PVRTC_RGB_4BPP:
    case eColorFormat_PVRTC_RGBA_4BPP:
      return 8 * std::max<uint64_t>(2, width / 4) * std::max<uint64_t>(2, height / 4);
    case eColorFormat_PVRTC_RGB_2BPP:
    case eColorFormat_PVRTC_RGBA_2BPP:
      return 8 * std::max<uint64_t>(2, width / 8) * std::max<uint64_t>(2, height / 4);
    case eColorFormat_Alpha8:
    case eColorFormat_RGBA16:
    case eColorFormat_LuminanceAlpha:
    case eColorFormat_RGB:
    case eColorFormat_RGBA:
      return width * height * KxComponentCount(format);
    default:
      return std::nullopt;
  }
}

std::optional<uint32_t> KxRgbaBytes(uint32_t width, uint32_t height) {
  const uint64_t pixels = uint64_t(width) * height;  // below 2^64
  // 32768 x 32768 is 2^30 pixels, one over this limit, as its 2^32 bytes do not fit the 32-bit
  // result.
  if (pixels > UINT32_MAX / 4) return std::nullopt;
  return static_cast<uint32_t>(pixels * 4);
}

uint32_t KxBitmapIndex(const KxBitmap& bitmap, uint32_t row, uint32_t column, uint32_t channel) {
  // In an RGB image 10 wide, row 2, column 3, channel 1 is 1 + 3 * (3 + 20) = 70. Nothing is
  // checked against the bounds here.
  return channel + KxComponentCount(bitmap.GetFormat()) * (column + row * bitmap.GetWidth());
}

void KxSetChannel(KxBitmap& bitmap, uint32_t channel, uint8_t value) {
  const uint32_t components = KxComponentCount(bitmap.GetFormat());
  if (channel >= components || !bitmap.HoldsPixels()) {
    return;
  }
  uint8_t* pixels = bitmap.GetPixels().get();
  const size_t count = size_t(bitmap.GetWidth()) * bitmap.GetHeight();
  for (size_t i = 0; i < count; ++i) {
    pixels[i * components + channel] = value;
  }
}

std::optional<uint32_t> KxPixelBytes(uint64_t width, uint64_t height, uint64_t components) {
  // Each factor is at most 32 bits wide, so two of them cannot wrap 64 bits.
  const uint64_t limit = UINT32_MAX;
  if (width > limit || height > limit || components > limit) {
    return std::nullopt;
  }
  const uint64_t area = width * height;
  // Dividing the limit avoids a product that could wrap, as area alone may come close to 2^64.
  // Zero components skip the division and give 0 bytes.
  if (components != 0 && area > limit / components) {
    return std::nullopt;
  }
  return uint32_t(area * components);
}

bool KxImageWithinBounds(uint64_t width, uint64_t height, uint64_t bytesPerPixel) {
  if (width > kKxMaxImageSide || height > kKxMaxImageSide || bytesPerPixel > kKxMaxImageBytes) {
    return false;
  }
  return width * height * bytesPerPixel <= kKxMaxImageBytes;  // below 2^53: no wrap
}

// A request for 0 bytes still gives a non-null array, so null means that n exceeds size_t or
// memory ran out.
KxByteArray KxAllocateBytes(uint64_t n, bool zeroed) {
  if (n > SIZE_MAX) {
    return nullptr;
  }
  uint8_t* bytes = zeroed ? new (std::nothrow) uint8_t[size_t(n)]() : new (std::nothrow) uint8_t[size_t(n)];
  if (!bytes) {
    return nullptr;
  }
  try {
    return KxByteArray(bytes);
  } catch (const std::bad_alloc&) {
    return nullptr;  // the array itself was released by the failed constructor
  }
}
