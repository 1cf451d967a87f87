/*
 * Paints, saves and compares 8-bit pictures. Paint fills a tightly packed pixel buffer by sampling
 * a colour function; WritePng hands that buffer to libpng, and MatchesPng compares it with a
 * decoded file. The channel count alone picks the PNG layout, so it must stay between 1 and 4.
 */
#include "TexImage.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

uint32_t PngFormat(int channels) {
  switch (channels) {
    case 1: return PNG_FORMAT_GRAY;
    case 2: return PNG_FORMAT_GA;
    case 3: return PNG_FORMAT_RGB;
    default: return PNG_FORMAT_RGBA;
  }
}

// Clamps, then rounds to nearest: 0.5 gives 127.5 and so 128, and 1.2 gives 255.
uint8_t ToByte(double v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); }

}  // namespace

TexImage::TexImage(uint32_t width, uint32_t height, int channels)
    : m_width(width), m_height(height), m_channels(channels),
      m_pixels(static_cast<size_t>(width) * height * channels, 0) {}

void TexImage::Paint(const std::function<TexColour(double, double)>& paint, int n) {
  for (uint32_t y = 0; y < m_height; ++y)
    for (uint32_t x = 0; x < m_width; ++x) {
      double r = 0, g = 0, b = 0, a = 0;
      for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
          // With n = 4 the samples sit 0.125, 0.375, 0.625 and 0.875 into the pixel each way.
          const TexColour c = paint(x + (i + 0.5) / n, y + (j + 0.5) / n);
          r += c.r * c.a;
          g += c.g * c.a;
          b += c.b * c.a;
          a += c.a;
        }
      // Colours are averaged over the covered samples only, so edges keep
      // their colour and fade by alpha.
      const double covered = a > 0 ? a : 1;
      // If 8 of 16 samples are opaque white, the colour is 8 / 8 = 1 and alpha 8 / 16 = 0.5. With
      // no covered sample every channel is 0.
      const double channel[4] = {r / covered, g / covered, b / covered, a / (n * n)};
      uint8_t* out = &m_pixels[(static_cast<size_t>(y) * m_width + x) * m_channels];
      switch (m_channels) {
        case 1: out[0] = ToByte(channel[0]); break;
        case 2: out[0] = ToByte(channel[0]); out[1] = ToByte(channel[3]); break;
        default:
          for (int k = 0; k < m_channels; ++k) out[k] = ToByte(channel[k]);
      }
    }
}

bool TexImage::WritePng(const std::string& path) const {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = m_width;
  image.height = m_height;
  image.format = PngFormat(m_channels);
  return png_image_write_to_file(&image, path.c_str(), 0, m_pixels.data(), 0, nullptr) != 0;
}

bool TexImage::MatchesPng(const std::string& path) const {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  const bool sameShape = image.width == m_width && image.height == m_height &&
                         PNG_IMAGE_SAMPLE_CHANNELS(image.format) == static_cast<unsigned>(m_channels);
  if (!sameShape) {
    // Reading has begun, so libpng holds state that png_image_finish_read would release; leaving
    // early must free it here.
    png_image_free(&image);
    return false;
  }
  // Decodes into this image's own layout, so the comparison ignores how the file was compressed.
  image.format = PngFormat(m_channels);
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return false;
  return pixels == m_pixels;
}

// The edges must differ, since their distance is the divisor. Edges 2 and 8 with x = 3.5 give t =
// 0.25 and a result of 0.15625.
double SmoothStep(double edge0, double edge1, double x) {
  const double t = std::clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
  return t * t * (3 - 2 * t);
}
