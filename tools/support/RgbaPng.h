#pragma once
// PNG files of 8-bit RGBA pixels, top row first, as the render command writes
// them and the image comparisons of the tests read them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Kx {
namespace Tools {

struct RgbaImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> pixels;  // width x height x 4 bytes, top row first

  // The four bytes of pixel (x, y), y counted from the top.
  const uint8_t* At(uint32_t x, uint32_t y) const { return &pixels[(size_t(y) * width + x) * 4]; }
};

// The pixels read back from a GL target, bottom row first, as an image;
// rows past the bytes given are transparent black.
RgbaImage FromBottomUp(uint32_t width, uint32_t height, const uint8_t* bottomUp, size_t bytes);
RgbaImage FromBottomUp(uint32_t width, uint32_t height, const std::vector<uint8_t>& bottomUp);

// False, with the reason in `error` when given, when the file cannot be
// written or read; any PNG is read as 8-bit RGBA.
bool WriteRgbaPng(const std::string& path, const RgbaImage& image, std::string* error = nullptr);
bool ReadRgbaPng(const std::string& path, RgbaImage& image, std::string* error = nullptr);

}  // namespace Tools
}  // namespace Kx
