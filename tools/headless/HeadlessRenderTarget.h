#pragma once
// An off-screen RGBA8 colour target with a depth and stencil buffer, in a GL
// frame buffer object of the current context.
#include <cstdint>
#include <vector>

namespace Kx {
namespace Headless {

class HeadlessRenderTarget {
 public:
  // Creates the target and binds it with a full-size viewport; check IsComplete.
  HeadlessRenderTarget(int width, int height);
  // Deletes the GL objects; call with the context current.
  ~HeadlessRenderTarget();
  HeadlessRenderTarget(const HeadlessRenderTarget&) = delete;
  HeadlessRenderTarget& operator=(const HeadlessRenderTarget&) = delete;

  bool IsComplete() const { return m_complete; }
  void Bind();
  int GetWidth() const { return m_width; }
  int GetHeight() const { return m_height; }

  // Every pixel as RGBA bytes, bottom row first.
  std::vector<uint8_t> ReadRGBA();
  // One pixel's RGBA bytes; (0, 0) is the bottom-left corner.
  std::vector<uint8_t> ReadPixel(int x, int y);

 private:
  int m_width;
  int m_height;
  unsigned m_frameBuffer = 0;
  unsigned m_colour = 0;
  unsigned m_depthStencil = 0;
  unsigned m_stencil = 0;  // separate when packed depth-stencil is missing
  bool m_complete = false;
};

}  // namespace Headless
}  // namespace Kx
