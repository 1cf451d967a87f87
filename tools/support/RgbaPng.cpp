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

RgbaImage FromBottomUp(uint32_t width, uint32_t height, const std::vector<uint8_t>& bottomUp) {
  RgbaImage image;
  image.width = width;
  image.height = height;
  image.pixels.resize(size_t(width) * height * 4);
  const size_t row = size_t(width) * 4;
  for (uint32_t y = 0; y < height && (y + 1) * row <= bottomUp.size(); ++y) {
    std::memcpy(&image.pixels[(height - 1 - y) * row], &bottomUp[y * row], row);
  }
  return image;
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
  png.format = PNG_FORMAT_RGBA;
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
