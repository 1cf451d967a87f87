// JPEG decoding through libjpeg, from memory, straight into a bottom-up array.
#include <cstdio>  // jpeglib.h needs FILE
#include <jpeglib.h>

#include <csetjmp>
#include <cstring>
#include <new>

#include "RenderEngine/Gpu/KxDecodedImage.h"
#include "RenderEngine/Gpu/KxImage.h"

using namespace Kx::Graphics;

namespace {

struct JpegErrors {
  jpeg_error_mgr manager;
  jmp_buf jump;
  volatile bool pastScanBudget;  // read after the long jump
};

const uint8_t kStartOfImage = 0xD8;
// The library's working memory: a progressive image keeps two bytes of
// coefficients per output sample, so twice the largest image and some room.
const long kJpegLibraryMemoryMax = long(2 * kKxMaxImageBytes + (uint64_t(16) << 20));
const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};
// Every scan of a multi-scan image visits all of its pixels, and a scan of
// nothing but end-of-band runs takes a few bytes: a small file can repeat
// scans for minutes. Pixels times scans so far may not pass 32 scans of a
// 4096 x 4096 image (a progressive image has about ten).
const uint64_t kJpegScanPixelsMax = uint64_t(32) * 4096 * 4096;

void OnError(j_common_ptr info) {
  JpegErrors* errors = reinterpret_cast<JpegErrors*>(info->err);
  longjmp(errors->jump, 1);
}
// The codecs stay silent; a failed decode is reported by its status.
void OnMessage(j_common_ptr) {}

// Called as each scan's data is read, so a scan past the budget stops the
// decode before its pixels are visited.
void OnProgress(j_common_ptr common) {
  const j_decompress_ptr info = reinterpret_cast<j_decompress_ptr>(common);
  const uint64_t pixels = uint64_t(info->image_width) * info->image_height;
  if (pixels * uint64_t(info->input_scan_number) > kJpegScanPixelsMax) {
    JpegErrors* errors = reinterpret_cast<JpegErrors*>(info->err);
    errors->pastScanBudget = true;
    longjmp(errors->jump, 1);
  }
}

void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

// Everything was supplied at once: asking for more means the data is cut
// short, so an end-of-image marker ends the image early instead of failing.
boolean FillInput(j_decompress_ptr info) {
  info->src->next_input_byte = kEndOfImage;
  info->src->bytes_in_buffer = sizeof(kEndOfImage);
  return TRUE;
}

void SkipInput(j_decompress_ptr info, long count) {
  if (count <= 0) {
    return;
  }
  jpeg_source_mgr* src = info->src;
  while (size_t(count) > src->bytes_in_buffer) {
    count -= long(src->bytes_in_buffer);
    FillInput(info);
  }
  src->next_input_byte += count;
  src->bytes_in_buffer -= size_t(count);
}

// Kept apart from anything with a destructor: libjpeg reports errors by a
// long jump back into this frame. On success image->pixels is a new[] array.
eKxImageStatus ReadJpeg(const uint8_t* data, uint32_t length, KxDecodedImage* image) {
  jpeg_decompress_struct info;
  JpegErrors errors;
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = OnError;
  errors.manager.output_message = OnMessage;
  errors.pastScanBudget = false;
  jpeg_progress_mgr progress = {};
  progress.progress_monitor = OnProgress;
  uint8_t* volatile pixels = nullptr;
  if (setjmp(errors.jump)) {
    delete[] pixels;
    jpeg_destroy_decompress(&info);
    // Any library error is reported as out of memory.
    return errors.pastScanBudget ? eKxImageStatus_Unsupported : eKxImageStatus_OutOfMemory;
  }
  // The macro passes the installed library's own version and structure size.
  jpeg_create_decompress(&info);
  info.mem->max_memory_to_use = kJpegLibraryMemoryMax;
  info.progress = &progress;

  jpeg_source_mgr source;
  source.next_input_byte = data;
  source.bytes_in_buffer = length;
  source.init_source = InitSource;
  source.fill_input_buffer = FillInput;
  source.skip_input_data = SkipInput;
  source.resync_to_restart = jpeg_resync_to_restart;
  source.term_source = TermSource;
  info.src = &source;

  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
    jpeg_destroy_decompress(&info);
    return eKxImageStatus_UnknownFormat;
  }
  info.scale_num = 1;
  info.scale_denom = 1;
  info.dct_method = JDCT_IFAST;
  info.do_fancy_upsampling = FALSE;
  info.do_block_smoothing = FALSE;
  jpeg_calc_output_dimensions(&info);

  const eColorFormat format = KxFormatOfSamples(info.output_components);
  const uint32_t width = info.output_width;
  const uint32_t height = info.output_height;
  // Refused before the library sets up its own buffers for the image.
  const std::optional<uint32_t> size = KxPixelBytes(width, height, uint32_t(info.output_components));
  if (format == eColorFormat_Invalid || !size ||
      !KxImageWithinBounds(width, height, uint32_t(info.output_components))) {
    jpeg_destroy_decompress(&info);
    return eKxImageStatus_Unsupported;
  }
  if (!jpeg_start_decompress(&info)) {
    jpeg_destroy_decompress(&info);
    return eKxImageStatus_DecodeFailed;
  }
  pixels = new (std::nothrow) uint8_t[*size];
  if (!pixels) {
    jpeg_destroy_decompress(&info);
    return eKxImageStatus_OutOfMemory;
  }
  const size_t rowBytes = size_t(width) * uint32_t(info.output_components);
  while (info.output_scanline < height) {
    JSAMPROW row = pixels + size_t(height - 1 - info.output_scanline) * rowBytes;  // bottom row first
    if (jpeg_read_scanlines(&info, &row, 1) != 1) {
      break;
    }
  }
  if (info.output_scanline < height || !jpeg_finish_decompress(&info)) {
    delete[] pixels;
    jpeg_destroy_decompress(&info);
    return eKxImageStatus_DecodeFailed;
  }
  jpeg_destroy_decompress(&info);
  *image = KxDecodedImage{pixels, *size, width, height, format};
  return eKxImageStatus_Success;
}

}  // namespace

KxImageResult KxDecodeJPG(const KxByteArray& data, uint32_t length) {
  const uint8_t* in = data.get();
  // Without the start-of-image marker the data is not a JPEG; the library
  // would report that as an error, and other data must come out as unknown.
  if (!in || length < 2 || in[0] != 0xFF || in[1] != kStartOfImage) {
    return KxImageFailure(eKxImageStatus_UnknownFormat);
  }
  KxDecodedImage image = {};
  const eKxImageStatus status = ReadJpeg(in, length, &image);
  if (status != eKxImageStatus_Success) {
    return KxImageFailure(status);
  }
  return KxTakeDecodedImage(image);
}
