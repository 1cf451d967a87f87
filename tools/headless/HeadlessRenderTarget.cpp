/*
 * Draws off screen into renderbuffers and copies the result back to the CPU. The constructor picks
 * storage formats from the extensions the driver lists, attaches the buffers to one framebuffer
 * object and records whether that is complete. Both read methods bind this framebuffer themselves
 * and leave it bound, so they work without Bind but change the caller's binding.
 */
#include "headless/HeadlessRenderTarget.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <cstring>

namespace Kx {
namespace Headless {

namespace {

bool HasExtension(const char* name) {
  const char* list = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  if (!list) return false;
  const size_t length = std::strlen(name);
  // A hit counts only between spaces or the ends of the list: GL_OES_texture_float must not match
  // inside GL_OES_texture_float_linear, where an underscore follows it.
  for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += length)
    if ((p == list || p[-1] == ' ') && (p[length] == '\0' || p[length] == ' ')) return true;
  return false;
}

}  // namespace

HeadlessRenderTarget::HeadlessRenderTarget(int width, int height)
    : m_width(width), m_height(height) {
  // RGBA8 renderbuffers are an extension of OpenGL ES 2.0; RGBA4 is the
  // only core colour format that keeps alpha.
  const GLenum colourFormat = HasExtension("GL_OES_rgb8_rgba8") ? GL_RGBA8_OES : GL_RGBA4;
  glGenRenderbuffers(1, &m_colour);
  glBindRenderbuffer(GL_RENDERBUFFER, m_colour);
  glRenderbufferStorage(GL_RENDERBUFFER, colourFormat, width, height);

  glGenRenderbuffers(1, &m_depthStencil);
  glBindRenderbuffer(GL_RENDERBUFFER, m_depthStencil);
  const bool packed = HasExtension("GL_OES_packed_depth_stencil");
  glRenderbufferStorage(GL_RENDERBUFFER, packed ? GL_DEPTH24_STENCIL8_OES : GL_DEPTH_COMPONENT16,
                        width, height);
  if (!packed) {
    glGenRenderbuffers(1, &m_stencil);
    glBindRenderbuffer(GL_RENDERBUFFER, m_stencil);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_STENCIL_INDEX8, width, height);
  }
  glBindRenderbuffer(GL_RENDERBUFFER, 0);

  glGenFramebuffers(1, &m_frameBuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, m_frameBuffer);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_colour);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_depthStencil);
  // The packed buffer is attached twice, as depth above and as stencil here, because OpenGL ES 2.0
  // has no combined attachment point.
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                            packed ? m_depthStencil : m_stencil);
  m_complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glViewport(0, 0, width, height);
}

HeadlessRenderTarget::~HeadlessRenderTarget() {
  GLint bound = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  // Only this target's own binding is undone; a framebuffer bound since then stays bound.
  if (static_cast<unsigned>(bound) == m_frameBuffer) glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &m_frameBuffer);
  glDeleteRenderbuffers(1, &m_colour);
  glDeleteRenderbuffers(1, &m_depthStencil);
  if (m_stencil) glDeleteRenderbuffers(1, &m_stencil);
}

void HeadlessRenderTarget::Bind() {
  glBindFramebuffer(GL_FRAMEBUFFER, m_frameBuffer);
  glViewport(0, 0, m_width, m_height);
}

std::vector<uint8_t> HeadlessRenderTarget::ReadRGBA() {
  // Widening to size_t first keeps the product out of int. Rows of four-byte pixels need no
  // padding at the default pack alignment, so the buffer is exactly full.
  std::vector<uint8_t> pixels(static_cast<size_t>(m_width) * m_height * 4);
  glBindFramebuffer(GL_FRAMEBUFFER, m_frameBuffer);
  glReadPixels(0, 0, m_width, m_height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  return pixels;
}

std::vector<uint8_t> HeadlessRenderTarget::ReadPixel(int x, int y) {
  std::vector<uint8_t> pixel(4);
  glBindFramebuffer(GL_FRAMEBUFFER, m_frameBuffer);
  glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
  return pixel;
}

}  // namespace Headless
}  // namespace Kx
