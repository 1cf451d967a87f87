/*
 * Builds small encoded pictures in memory, so that tests can feed decoders exact files, including
 * ones whose headers disagree with their data. PNG and JPEG go through libpng and libjpeg, which
 * write into memory instead of a file. BMP, DDS and PVR start as a zeroed header that is patched
 * at fixed little-endian offsets and then followed by the data. ToArray copies such bytes into the
 * array type the engine's decoder takes, and DecodeCommittedTexture uses it on a texture read from
 * the source tree.
 */
#include "support/ImageFixtures.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <jpeglib.h>

#include "RenderEngine/Gpu/KxImage.h"
#include "support/ProjectFolders.h"

namespace Kx {
namespace Test {

namespace {

// Overwrites two bytes in place, low byte first: 0x1234 is stored as 0x34, 0x12. Both must already
// lie inside the vector, as nothing grows here.
void PutLE16(Bytes& bytes, size_t at, uint16_t value) {
  bytes[at] = uint8_t(value);
  bytes[at + 1] = uint8_t(value >> 8);
}

// libpng calls this for each piece of output; the io pointer is the vector that MakePng registered
// with png_set_write_fn.
void AppendToVector(png_structp png, png_bytep data, png_size_t length) {
  Bytes* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// Does nothing, but has to be passed: given a null flush function, libpng falls back to its own,
// which expects a FILE.
void Flush(png_structp) {}

}  // namespace

void PutLE32(Bytes& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    bytes[at + i] = uint8_t(value >> (8 * i));
  }
}

Bytes MakePng(const PngImageSpec& spec) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by jumping back here, so a spec it rejects frees both structs and
  // surfaces as an exception.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("PNG fixture could not be written");
  }
  png_set_write_fn(png, &out, AppendToVector, Flush);
  png_set_IHDR(png, info, spec.width, spec.height, spec.bitDepth, spec.colorType,
               spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> palette;
  // Takes whole r, g, b triples only; of 7 bytes the first 6 give two entries and the last is
  // dropped.
  for (size_t i = 0; i + 2 < spec.palette.size(); i += 3) {
    palette.push_back(png_color{spec.palette[i], spec.palette[i + 1], spec.palette[i + 2]});
  }
  if (!palette.empty()) {
    png_set_PLTE(png, info, palette.data(), int(palette.size()));
  }
  if (!spec.transparency.empty()) {
    // In a palette image the bytes are one alpha per entry. In other images they are a colour key
    // of big-endian 16-bit samples, so 0x01, 0x02 gives 258.
    if (spec.colorType == PNG_COLOR_TYPE_PALETTE) {
      png_set_tRNS(png, info, spec.transparency.data(), int(spec.transparency.size()), nullptr);
    } else {
      png_color_16 key = {};
      key.gray = uint16_t(spec.transparency[0] << 8 | spec.transparency[1]);
      // Six bytes make an RGB key, whose first sample, already read as grey, is the red one.
      if (spec.transparency.size() >= 6) {
        key.red = key.gray;
        key.green = uint16_t(spec.transparency[2] << 8 | spec.transparency[3]);
        key.blue = uint16_t(spec.transparency[4] << 8 | spec.transparency[5]);
      }
      png_set_tRNS(png, info, nullptr, 0, &key);
    }
  }
  // Palette and transparency must be set by now, since this writes the chunks that come before the
  // pixels.
  png_write_info(png, info);
  // The stride follows from the data, not from width and depth, so packed samples below 8 bits
  // work too: 48 bytes in 4 rows are 12 per row.
  const size_t rowBytes = spec.height ? spec.rows.size() / spec.height : 0;
  std::vector<png_bytep> rows(spec.height);
  for (uint32_t r = 0; r < spec.height; ++r) {
    rows[r] = const_cast<png_bytep>(spec.rows.data() + r * rowBytes);
  }
  // Takes the whole picture at once, which lets libpng make all the passes of an interlaced file
  // itself.
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

Bytes MakeJpeg(uint32_t width, uint32_t height, int components, const Bytes& rows, int quality, bool progressive) {
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // libjpeg allocates the buffer and may replace it as it grows; pointer and size are final only
  // after jpeg_finish_compress.
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = width;
  info.image_height = height;
  info.input_components = components;
  info.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
  // Picks its defaults from the input colour space, which therefore has to be set first; quality
  // and progression then adjust them.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  if (progressive) {
    jpeg_simple_progression(&info);
  }
  jpeg_start_compress(&info, TRUE);
  const size_t rowBytes = size_t(width) * components;
  // The library advances next_scanline with each row written, which both ends the loop and selects
  // the next row.
  while (info.next_scanline < height) {
    JSAMPROW row = const_cast<JSAMPROW>(rows.data() + info.next_scanline * rowBytes);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  Bytes out(buffer, buffer + size);
  // The memory destination leaves its malloc'ed buffer to the caller, even after the compressor is
  // destroyed.
  free(buffer);
  return out;
}

// Nothing checks the pixel bytes against the size or depth, and row padding is up to the caller.
// The 54 bytes are a 14-byte file header and a 40-byte info header, so 16 pixel bytes state a file
// size of 70.
Bytes MakeBmp(uint32_t width, uint32_t height, const Bytes& pixels, uint16_t bitsPerPixel, uint32_t compression,
              uint16_t planes) {
  Bytes out(54, 0);
  out[0] = 'B';
  out[1] = 'M';
  PutLE32(out, 2, uint32_t(54 + pixels.size()));
  PutLE32(out, 10, 54);
  PutLE32(out, 14, 40);
  PutLE32(out, 18, width);
  PutLE32(out, 22, height);
  PutLE16(out, 26, planes);
  PutLE16(out, 28, bitsPerPixel);
  PutLE32(out, 30, compression);
  PutLE32(out, 34, uint32_t(pixels.size()));
  out.insert(out.end(), pixels.begin(), pixels.end());
  return out;
}

// The 128 bytes are the 4-byte magic and a 124-byte header. Height comes before width, and
// dataBytes is independent of the stated size and mip count, so truncated files can be made.
Bytes MakeDds(const std::string& fourCC, uint32_t width, uint32_t height, uint32_t mipCount, size_t dataBytes,
              bool fourCCFlag) {
  Bytes out(128, 0);
  std::memcpy(out.data(), "DDS ", 4);
  PutLE32(out, 4, 124);
  PutLE32(out, 12, height);
  PutLE32(out, 16, width);
  PutLE32(out, 28, mipCount);
  PutLE32(out, 76, 32);
  PutLE32(out, 80, fourCCFlag ? 0x4 : 0x40);
  // A code shorter than four characters keeps zero bytes at its end; a longer one is cut.
  std::memcpy(out.data() + 84, fourCC.data(), std::min<size_t>(4, fourCC.size()));
  for (size_t i = 0; i < dataBytes; ++i) {
    // The value wraps after 255, so byte 256 is 0 again.
    out.push_back(uint8_t(i));
  }
  return out;
}

// The header states dataSize while payload bytes really follow; different values make a file that
// contradicts itself.
Bytes MakePvr(uint32_t width, uint32_t height, uint8_t format, uint32_t dataSize, uint32_t alphaMask,
              size_t payload) {
  Bytes out(52, 0);
  PutLE32(out, 0, 52);
  PutLE32(out, 4, height);
  PutLE32(out, 8, width);
  PutLE32(out, 16, 0x8000u | format);
  PutLE32(out, 20, dataSize);
  PutLE32(out, 40, alphaMask);
  std::memcpy(out.data() + 44, "PVR!", 4);
  for (size_t i = 0; i < payload; ++i) {
    out.push_back(uint8_t(i));
  }
  return out;
}

KxByteArray ToArray(const Bytes& bytes) {
  KxByteArray array(new uint8_t[bytes.size()]);
  if (!bytes.empty()) {
    std::memcpy(array.get(), bytes.data(), bytes.size());
  }
  return array;
}

std::shared_ptr<KxBitmap> DecodeCommittedTexture(const std::string& name) {
  std::ifstream file(Kx::Test::SourceFolder() + "/resources/textures/" + name, std::ios::binary);
  const Bytes bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // A file that could not be opened also reads as no bytes, so both cases end here.
  if (bytes.empty()) return nullptr;
  const KxImageResult decoded = KxDecodePNG(ToArray(bytes), static_cast<uint32_t>(bytes.size()), false);
  return decoded.first == eKxImageStatus_Success ? decoded.second : nullptr;
}

}  // namespace Test
}  // namespace Kx
