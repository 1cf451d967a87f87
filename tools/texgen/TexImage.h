#pragma once
// An 8-bit picture being painted: width x height pixels of 1 to 4 channels
// (grey, grey-alpha, RGB, RGBA), top row first as PNG stores it.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct TexColour {
  double r, g, b, a;  // 0 to 1
};

class TexImage {
 public:
  TexImage(uint32_t width, uint32_t height, int channels);

  uint32_t Width() const { return m_width; }
  uint32_t Height() const { return m_height; }
  int Channels() const { return m_channels; }
  const std::vector<uint8_t>& Pixels() const { return m_pixels; }

  // Sets every pixel to the mean of paint over n x n points spread over the
  // pixel, colours weighted by their alpha. paint takes x and y in pixels
  // from the top-left corner. Grey images take the colour's red.
  void Paint(const std::function<TexColour(double x, double y)>& paint, int n = 4);

  bool WritePng(const std::string& path) const;
  // True when the PNG at path holds exactly these pixels in this format.
  bool MatchesPng(const std::string& path) const;

 private:
  uint32_t m_width;
  uint32_t m_height;
  int m_channels;
  std::vector<uint8_t> m_pixels;
};

// 0 below edge0, 1 above edge1, a smooth step between.
double SmoothStep(double edge0, double edge1, double x);
