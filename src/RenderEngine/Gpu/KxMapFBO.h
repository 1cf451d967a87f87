#pragma once
// An off-screen render target: a GPU frame buffer with a depth buffer and
// an engine texture as its colour target, bound while drawing into it
// (through KxMapUse<KxMapFBO>).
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
  std::shared_ptr<Kx::Graphics::RenderInterface> m_renderInterface;
  std::shared_ptr<Kx::Graphics::FrameBufferOjbect> m_frameBuffer;
};
