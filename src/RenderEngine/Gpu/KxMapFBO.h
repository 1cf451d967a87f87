#pragma once
// An off-screen render target: a GPU frame buffer with a depth buffer and
// an engine texture as its colour target, bound while drawing into it
// (through KxMapUse<KxMapFBO>). Once the device draws in another GL
// context, the frame buffer is made again there at its next use.
#include <cstdint>
#include <memory>

class KxMapTexture;

namespace Kx {
namespace Graphics {
class FrameBufferOjbect;
class RenderInterface;
}  // namespace Graphics
}  // namespace Kx

class KxMapFBO {
 public:
  // Makes the frame buffer at once when the size is not zero; otherwise the
  // first SetFBOTexture makes it at the texture's size.
  KxMapFBO(std::shared_ptr<Kx::Graphics::RenderInterface> renderInterface, unsigned width,
           unsigned height);
  ~KxMapFBO();
  KxMapFBO(const KxMapFBO&) = delete;
  KxMapFBO& operator=(const KxMapFBO&) = delete;

  // Attaches a loaded texture as the colour target and gives it the
  // device's frame-buffer texture matrix. False, changing nothing, for an
  // empty texture or one not loaded yet: the caller tries again later.
  bool SetFBOTexture(std::shared_ptr<KxMapTexture>& texture);
  // Drawing goes into the frame buffer until StopUsing; nothing without one.
  void StartUsing();
  void StopUsing();

  bool HasFrameBuffer() const { return m_frameBuffer != nullptr; }
  const std::shared_ptr<Kx::Graphics::FrameBufferOjbect>& GetFrameBuffer() const {
    return m_frameBuffer;
  }

 private:
  // Makes the frame buffer of that size in the device's context.
  void Make(unsigned width, unsigned height);
  // Drops a frame buffer made in a context the device has left, and makes
  // it again at its size.
  void FollowContext();

  std::shared_ptr<Kx::Graphics::RenderInterface> m_renderInterface;
  std::shared_ptr<Kx::Graphics::FrameBufferOjbect> m_frameBuffer;
  unsigned m_width = 0;
  unsigned m_height = 0;
  uint64_t m_generation = 0;  // the device's context generation of m_frameBuffer
};
