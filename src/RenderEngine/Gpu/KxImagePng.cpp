// PNG decoding through libpng, from memory, straight into a bottom-up array.
#include <png.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include "RenderEngine/Gpu/KxDecodedImage.h"
#include "RenderEngine/Gpu/KxImage.h"

using namespace Kx::Graphics;

namespace {

// Bytes libpng may allocate at once for itself (rows, chunk data). No large
// ancillary chunk is used (transparency takes at most 256 bytes), and libpng
// only warns about a chunk over its limit before it allocates the declared
// length anyway, so its allocator refuses anything larger.
const size_t kPngLibraryAllocationMax = size_t(4) << 20;

struct PngSource {
  const uint8_t* data;
  size_t length;
  size_t position;
};

struct PngMemory {
  volatile bool refusedLarge = false;  // read after a long jump
};

png_voidp Allocate(png_structp png, png_alloc_size_t size) {
  if (size > kPngLibraryAllocationMax) {
    static_cast<PngMemory*>(png_get_mem_ptr(png))->refusedLarge = true;
    return nullptr;
  }
  return std::malloc(size);
}

void Free(png_structp, png_voidp block) { std::free(block); }

uint32_t ReadBE32(const uint8_t* in) {
  return uint32_t(in[0]) << 24 | uint32_t(in[1]) << 16 | uint32_t(in[2]) << 8 | uint32_t(in[3]);
}

// The header chunk comes first: an image past the bounds is refused before
// libpng sees it. Data without the header is left to libpng to refuse.
bool HeaderWithinBounds(const uint8_t* data, uint32_t length) {
  if (length < 24 || std::memcmp(data + 12, "IHDR", 4) != 0) {
    return true;
  }
  // Expanded to at least one byte a pixel.
  return KxImageWithinBounds(ReadBE32(data + 16), ReadBE32(data + 20), 1);
}

void ReadFromMemory(png_structp png, png_bytep out, png_size_t count) {
  PngSource* source = static_cast<PngSource*>(png_get_io_ptr(png));
  if (count > source->length - source->position) {
    png_error(png, "PNG data ends early");
  }
  std::memcpy(out, source->data + source->position, count);
  source->position += count;
}

// The codecs stay silent; a failed decode is reported by its status.
void OnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void OnWarning(png_structp, png_const_charp) {}

// Kept apart from anything with a destructor: libpng reports errors by a
// long jump back into this frame. On success image->pixels is a new[] array.
eKxImageStatus ReadPng(const uint8_t* data, uint32_t length, bool forceGrayToRGB, KxDecodedImage* image) {
  if (!HeaderWithinBounds(data, length)) {
    return eKxImageStatus_Unsupported;
  }
  // The installed library's own version: a string of another release makes
  // the create call refuse.
  PngMemory memory;
  png_structp png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning, &memory,
                                             Allocate, Free);
  if (!png) {
    return eKxImageStatus_OutOfMemory;
  }
  png_set_user_limits(png, kKxMaxImageSide, kKxMaxImageSide);
  png_set_chunk_malloc_max(png, kPngLibraryAllocationMax);
  png_infop info = png_create_info_struct(png);
  png_infop endInfo = info ? png_create_info_struct(png) : nullptr;
  if (!endInfo) {
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    return eKxImageStatus_OutOfMemory;
  }

  PngSource source = {data, length, 0};
  uint8_t* volatile pixels = nullptr;
  png_bytep* volatile rows = nullptr;
  if (setjmp(png_jmpbuf(png))) {
    delete[] rows;
    delete[] pixels;
    png_destroy_read_struct(&png, &info, &endInfo);
    // A chunk too large to hold is an input past the bounds, not damage.
    return memory.refusedLarge ? eKxImageStatus_Unsupported : eKxImageStatus_DecodeFailed;
  }
  png_set_read_fn(png, &source, ReadFromMemory);
  png_read_info(png, info);

  const png_byte colorType = png_get_color_type(png, info);
  const png_byte bitDepth = png_get_bit_depth(png, info);
  if (colorType == PNG_COLOR_TYPE_PALETTE) {
    png_set_palette_to_rgb(png);
  }
  if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) {
    png_set_expand_gray_1_2_4_to_8(png);
  }
  const bool gray = colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA;
  if (gray && forceGrayToRGB) {
    png_set_gray_to_rgb(png);
    png_set_strip_16(png);
  }
  if (png_get_valid(png, info, PNG_INFO_tRNS)) {
    png_set_tRNS_to_alpha(png);
  } else if (colorType != PNG_COLOR_TYPE_GRAY) {
    png_set_filler(png, 0xffff, PNG_FILLER_AFTER);  // opaque at 8 and at 16 bits
  }
  png_set_interlace_handling(png);
  png_read_update_info(png, info);

  const eColorFormat format = KxFormatOfSamples(png_get_channels(png, info));
  const uint32_t width = png_get_image_width(png, info);
  const uint32_t height = png_get_image_height(png, info);
  const size_t rowBytes = png_get_rowbytes(png, info);
  // Height x row bytes in 64 bits, checked again against the bounds now that
  // the transformations have fixed the size of a pixel.
  const std::optional<uint32_t> size = KxPixelBytes(height, rowBytes, 1);
  const uint32_t bytesPerSample = png_get_bit_depth(png, info) > 8 ? 2 : 1;
  eKxImageStatus status = eKxImageStatus_Success;
  if (format == eColorFormat_Invalid || !size ||
      !KxImageWithinBounds(width, height, bytesPerSample * png_get_channels(png, info))) {
    status = eKxImageStatus_Unsupported;
  } else {
    pixels = new (std::nothrow) uint8_t[*size];
    rows = pixels ? new (std::nothrow) png_bytep[height] : nullptr;
    if (!rows) {
      status = eKxImageStatus_OutOfMemory;
    }
  }
  if (status != eKxImageStatus_Success) {
    delete[] pixels;
    png_destroy_read_struct(&png, &info, &endInfo);
    return status;
  }
  for (uint32_t r = 0; r < height; ++r) {
    rows[r] = pixels + size_t(height - 1 - r) * rowBytes;  // bottom row first
  }
  png_read_image(png, rows);

  delete[] rows;
  png_destroy_read_struct(&png, &info, &endInfo);
  *image = KxDecodedImage{pixels, *size, width, height, format};
  return eKxImageStatus_Success;
}

}  // namespace

KxImageResult KxDecodePNG(const KxByteArray& data, uint32_t length, bool forceGrayToRGB) {
  const uint8_t* in = data.get();
  if (!in || length < 8 || png_sig_cmp(in, 0, 8) != 0) {
    return KxImageFailure(eKxImageStatus_UnknownFormat);
  }
  KxDecodedImage image = {};
  const eKxImageStatus status = ReadPng(in, length, forceGrayToRGB, &image);
  if (status != eKxImageStatus_Success) {
    return KxImageFailure(status);
  }
  return KxTakeDecodedImage(image);
}
