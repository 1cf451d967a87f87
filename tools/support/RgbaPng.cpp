/*
 * Turns pixel rows into PNG files and back through libpng's simplified png_image calls. A GL
 * readback is flipped into a top-first RgbaImage, which can then be written, and reading fills the
 * same layout, so images from either path compare byte for byte. Both file functions return false
 * on failure and pass the reason through one helper that accepts a null error pointer.
 */
#include "support/RgbaPng.h"

#include <png.h>

#include <cstring>

namespace Kx {
namespace Tools {

namespace {

bool Fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

}  // namespace

RgbaImage FromBottomUp(uint32_t width, uint32_t height, const uint8_t* bottomUp, size_t bytes) {
  RgbaImage image;
  image.width = width;
  image.height = height;
  const size_t row = size_t(width) * 4;
  // Written once, top row first: no pass that zeroes the picture before.
  image.pixels.reserve(row * height);
  // Testing before decrementing lets the unsigned counter end at 0 and skips the loop for height
  // 0. For a 2 x 2 image row is 8, so bytes 8 to 15 are copied first, then 0 to 7.
  for (uint32_t y = height; y-- > 0;) {
    // A row counts only when it is wholly inside the buffer: with row 8 and 12 bytes given, y = 1
    // needs 16 and becomes zeros, while y = 0 needs 8 and is copied.
    if (bottomUp && (y + 1) * row <= bytes) {
      image.pixels.insert(image.pixels.end(), bottomUp + y * row, bottomUp + (y + 1) * row);
    } else {
      image.pixels.resize(image.pixels.size() + row);
    }
  }
  return image;
}

RgbaImage FromBottomUp(uint32_t width, uint32_t height, const std::vector<uint8_t>& bottomUp) {
  return FromBottomUp(width, height, bottomUp.data(), bottomUp.size());
}

bool WriteRgbaPng(const std::string& path, const RgbaImage& image, std::string* error) {
  if (image.pixels.size() != size_t(image.width) * image.height * 4) {
    return Fail(error, "the image's pixels do not match its size");
  }
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = image.width;
  png.height = image.height;
  png.format = PNG_FORMAT_RGBA;
  // The zero row stride tells libpng that rows are tightly packed, which the size check above has
  // established.
  if (!png_image_write_to_file(&png, path.c_str(), 0, image.pixels.data(), 0, nullptr)) {
    return Fail(error, "cannot write " + path + ": " + png.message);
  }
  return true;
}

bool ReadRgbaPng(const std::string& path, RgbaImage& image, std::string* error) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) {
    return Fail(error, "cannot read " + path + ": " + png.message);
  }
  // Set after the header is read, which fills in the file's own format, and before PNG_IMAGE_SIZE,
  // which takes the bytes per pixel from it.
  png.format = PNG_FORMAT_RGBA;
  // From here the caller's image is overwritten, so a failed decode leaves the new dimensions
  // behind, while a failed open leaves the image untouched.
  image.width = png.width;
  image.height = png.height;
  image.pixels.assign(PNG_IMAGE_SIZE(png), 0);
  if (!png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr)) {
    const std::string why = png.message;
    png_image_free(&png);
    return Fail(error, "cannot decode " + path + ": " + why);
  }
  return true;
}

}  // namespace Tools
}  // namespace Kx
