/*
 * Blurs glyph bitmaps into soft backgrounds in two ways. KxConvolve applies a full two-dimensional
 * kernel, such as one from KxGenerateKernel, to a copy of the source that KxSubImage has padded
 * with zeros. KxGenerateHaloBackground blurs rows and then columns with one weight table from
 * KxHaloWeights, so its cost per pixel grows with the window's side and not its area. Both count
 * pixels outside the source as zero. The weight tables are the only state shared between calls,
 * and a lock guards them.
 */
#include "RenderEngine/Gpu/KxImageFilters.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>

#include "foundation/NeverDestroyed.h"

using namespace Kx::Graphics;

namespace {

// Odd, so capping an odd window here leaves it odd, with a centre weight.
const uint32_t kMaxHaloWindow = 255;

KxImageResult FilterFailure(eKxImageStatus status) { return {status, std::make_shared<KxBitmap>()}; }

KxImageResult Image(const KxByteArray& pixels, uint32_t size, uint32_t width, uint32_t height,
                    eColorFormat format) {
  return {eKxImageStatus_Success,
          std::make_shared<KxBitmap>(pixels, size, width, height, format, std::vector<uint32_t>{0})};
}

// The weight at distance d from the centre is (half + 1 - d) / half, scaled to 255 and capped.
// Window 5 has half 2: d = 0 gives 382.5, capped to 255, d = 1 gives 255, and d = 2 gives 127.5,
// cut to 127. The table is 127, 255, 255, 255, 127.
std::vector<uint8_t> ComputeHaloWeights(uint32_t window) {
  const uint32_t half = window / 2;
  std::vector<uint8_t> weights(window);
  for (uint32_t d = 0; d <= half; ++d) {
    const float weight = float(half + 1 - d) / float(half) * 255.0f;
    const uint8_t byte = weight >= 255.0f ? 255 : uint8_t(weight);
    weights[half - d] = byte;
    weights[half + d] = byte;
  }
  return weights;
}

}  // namespace

std::shared_ptr<KxBitmap> KxGenerateKernel(uint32_t width, uint32_t height, eColorFormat format) {
  const uint32_t components = KxComponentCount(format);
  const std::optional<uint32_t> size = KxPixelBytes(width, height, components);
  if (components == 0 || !size) {
    return nullptr;
  }
  KxByteArray pixels = KxAllocateBytes(*size, false);
  if (!pixels) {
    return nullptr;
  }
  uint8_t* out = pixels.get();
  for (uint32_t j = 0; j < height; ++j) {
    // A side of one pixel would divide by zero, so it counts as the centre. With height 5 the rows
    // lie at -1, -0.5, 0, 0.5 and 1.
    const float y = height == 1 ? 0.0f : float(j) * (2.0f / float(height - 1)) - 1.0f;
    for (uint32_t i = 0; i < width; ++i) {
      const float x = width == 1 ? 0.0f : float(i) * (2.0f / float(width - 1)) - 1.0f;
      const float value = std::max(0.0f, 1.0f - std::sqrt(x * x + y * y)) * 255.0f;
      out = std::fill_n(out, components, uint8_t(value));
    }
  }
  return std::make_shared<KxBitmap>(pixels, *size, width, height, format, std::vector<uint32_t>{0});
}

KxImageResult KxSubImage(const std::shared_ptr<KxBitmap>& src, int x, int y, int width, int height) {
  // Negative sizes must be refused before the casts to uint32_t, which would make them huge. A
  // negative x or y is allowed and yields a zero border.
  if (!src || !src->GetPixels() || !src->HoldsPixels() || width < 0 || height < 0) {
    return FilterFailure(eKxImageStatus_InvalidInput);
  }
  const eColorFormat format = src->GetFormat();
  const std::optional<uint32_t> size = KxPixelBytes(uint32_t(width), uint32_t(height), KxComponentCount(format));
  if (!size) {
    return FilterFailure(eKxImageStatus_InvalidInput);
  }
  // Zeroed because CopyRegion leaves bytes outside the source alone.
  KxByteArray pixels = KxAllocateBytes(*size, true);
  if (!pixels) {
    return FilterFailure(eKxImageStatus_OutOfMemory);
  }
  src->CopyRegion(x, y, uint32_t(width), uint32_t(height), pixels.get());
  return Image(pixels, *size, uint32_t(width), uint32_t(height), format);
}

KxImageResult KxConvolve(const std::shared_ptr<KxBitmap>& src, const std::shared_ptr<KxBitmap>& kernel) {
  if (!src || !kernel || KxComponentCount(src->GetFormat()) == 0) {
    return FilterFailure(eKxImageStatus_Unsupported);
  }
  const uint32_t kw = kernel->GetWidth();
  const uint32_t kh = kernel->GetHeight();
  // An odd side gives the kernel a middle tap to centre on the pixel, and equal formats let one
  // component count step through both arrays.
  if (kw % 2 == 0 || kh % 2 == 0 || kernel->GetFormat() != src->GetFormat() || !kernel->HoldsPixels()) {
    return FilterFailure(eKxImageStatus_Unsupported);
  }
  const uint32_t width = src->GetWidth();
  const uint32_t height = src->GetHeight();
  const int64_t kx = (kw - 1) / 2;
  const int64_t ky = (kh - 1) / 2;
  const int64_t paddedWidth = int64_t(width) + 2 * kx;
  const int64_t paddedHeight = int64_t(height) + 2 * ky;
  if (paddedWidth > INT_MAX || paddedHeight > INT_MAX) {
    return FilterFailure(eKxImageStatus_Unsupported);
  }
  // The zero border keeps the window inside the padded image. Source pixel (c, r) now sits at (c +
  // kx, r + ky), so a window starting at (c, r) is centred on it. A source without all its pixels
  // is refused here, which the size computed below relies on.
  const KxImageResult padded = KxSubImage(src, int(-kx), int(-ky), int(paddedWidth), int(paddedHeight));
  if (padded.first != eKxImageStatus_Success) {
    return FilterFailure(padded.first);
  }
  const uint32_t components = KxComponentCount(src->GetFormat());
  const uint32_t size = uint32_t(width) * height * components;  // no larger than the source's array
  KxByteArray pixels = KxAllocateBytes(size, false);
  if (!pixels) {
    return FilterFailure(eKxImageStatus_OutOfMemory);
  }
  const uint8_t* in = padded.second->GetPixels().get();
  const uint8_t* taps = kernel->GetPixels().get();
  const size_t inStride = size_t(paddedWidth) * components;
  const size_t tapStride = size_t(kw) * components;
  uint8_t* out = pixels.get();
  for (uint32_t r = 0; r < height; ++r) {
    for (uint32_t c = 0; c < width; ++c) {
      // Each channel uses its own channel of the kernel. Adding 127 before dividing by 256 rounds
      // the sum: a lone 255 under a tap of 255 gives (65025 + 127) / 256 = 254.
      for (uint32_t ch = 0; ch < components; ++ch) {
        // Up to 65025 per tap: a wide sum keeps large kernels from wrapping.
        uint64_t sum = 0;
        for (uint32_t i = 0; i < kh; ++i) {
          const uint8_t* line = in + (r + i) * inStride + size_t(c) * components + ch;
          const uint8_t* tap = taps + i * tapStride + ch;
          for (uint32_t j = 0; j < kw; ++j) {
            sum += uint32_t(line[j * components]) * tap[j * components];
          }
        }
        *out++ = uint8_t(std::min<uint64_t>(255, (sum + 127) / 256));
      }
    }
  }
  return Image(pixels, size, width, height, src->GetFormat());
}

const std::vector<uint8_t>& KxHaloWeights(uint32_t window) {
  assert(window % 2 == 1 && window >= 3 && window <= kMaxHaloWindow);
  // Glyph requests complete on several worker threads at once. Entries are
  // never removed, so a reference stays valid after the lock is released,
  // and the table and its lock are never destroyed, as glyphs may be made
  // while the process exits.
  static Kx::Foundation::NeverDestroyed<std::mutex> s_mutex;
  // Inserting into a std::map does not move its other entries, so references handed out earlier
  // survive new windows.
  static auto* const s_weights = new std::map<uint32_t, std::vector<uint8_t>>;
  std::lock_guard<std::mutex> lock(s_mutex.Get());
  auto found = s_weights->find(window);
  if (found == s_weights->end()) {
    found = s_weights->emplace(window, ComputeHaloWeights(window)).first;
  }
  return found->second;
}

KxImageResult KxGenerateHaloBackground(const KxBitmap& src, uint32_t size) {
  const eColorFormat format = src.GetFormat();
  const uint32_t components = KxComponentCount(format);
  if (components == 0) {
    return FilterFailure(eKxImageStatus_Unsupported);
  }
  if (!src.HoldsPixels()) {
    return FilterFailure(eKxImageStatus_InvalidInput);
  }
  const uint32_t width = src.GetWidth();
  const uint32_t height = src.GetHeight();
  const uint32_t bytes = width * height * components;  // no larger than the source's array
  KxByteArray pixels = KxAllocateBytes(bytes, false);
  if (!pixels) {
    return FilterFailure(eKxImageStatus_OutOfMemory);
  }
  // Sizes 4 and 5 both give window 5, 0 gives 1, and 300 gives 255.
  const uint32_t window = std::min(size | 1, kMaxHaloWindow);
  if (window == 1) {
    if (bytes > 0) {
      std::memcpy(pixels.get(), src.GetPixels().get(), bytes);
    }
    return Image(pixels, bytes, width, height, format);
  }

  const std::vector<uint8_t>& weights = KxHaloWeights(window);
  const int64_t half = window / 2;
  const uint8_t* in = src.GetPixels().get();
  uint8_t* out = pixels.get();
  std::vector<uint32_t> rows;
  std::vector<uint64_t> column;  // the vertical sums of one output row
  try {
    rows.resize(size_t(width) * height);
    column.resize(width);
  } catch (const std::bad_alloc&) {
    return FilterFailure(eKxImageStatus_OutOfMemory);
  }
  for (uint32_t ch = 0; ch < components; ++ch) {
    // Horizontal pass: at most 255 x 255 x 255 a sample, which fits 32 bits.
    for (uint32_t y = 0; y < height; ++y) {
      for (uint32_t x = 0; x < width; ++x) {
        // k0 and k1 cut the window at the image's sides. With width 10 and window 5, x = 0 uses k
        // from 2 to 4 and reads columns 0 to 2; x = 9 uses k from 0 to 2 and reads columns 7 to 9.
        // The lost weights are not made up for.
        const int64_t k0 = std::max<int64_t>(0, half - x);
        const int64_t k1 = std::min<int64_t>(window, int64_t(width) - x + half);
        uint32_t sum = 0;
        for (int64_t k = k0; k < k1; ++k) {
          sum += uint32_t(in[(size_t(y) * width + size_t(x + k - half)) * components + ch]) * weights[k];
        }
        rows[size_t(y) * width + x] = sum;
      }
    }
    // Vertical pass: a solid area under a wide window passes 2^32, hence 64 bits.
    for (uint32_t y = 0; y < height; ++y) {
      const int64_t k0 = std::max<int64_t>(0, half - y);
      const int64_t k1 = std::min<int64_t>(window, int64_t(height) - y + half);
      std::fill(column.begin(), column.end(), 0);
      for (int64_t k = k0; k < k1; ++k) {
        const uint32_t* row = rows.data() + size_t(y + k - half) * width;
        for (uint32_t x = 0; x < width; ++x) {
          column[x] += uint64_t(row[x]) * weights[k];
        }
      }
      for (uint32_t x = 0; x < width; ++x) {
        // The shift by 16 offsets the two weights of up to 255. The weights do not add up to 1, so
        // the blur also spreads at strength: with window 3, all weights 255, a lone 200 gives 200
        // x 255 x 255 >> 16 = 198 in itself and its eight neighbours, and a solid area of 200 is
        // capped at 255.
        out[(size_t(y) * width + x) * components + ch] = uint8_t(std::min<uint64_t>(255, column[x] >> 16));
      }
    }
  }
  return Image(pixels, bytes, width, height, format);
}
