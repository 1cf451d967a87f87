/*
 * Creates a framebuffer with a depth renderbuffer of the given size attached, and gives both names
 * back to their context on destruction. GL calls act on whichever context is current, so the one
 * passed in must be current during construction. No colour attachment is made here.
 */
#include "RenderInterface/GLES/GLESFrameBufferOjbect.h"

#include "RenderInterface/GLES/GLESContext.h"
#include "RenderInterface/GLES/KxGL.h"

namespace Kx {
namespace Graphics {

GLESFrameBufferOjbect::GLESFrameBufferOjbect(unsigned width, unsigned height,
                                             const std::shared_ptr<GLESContext>& context)
    : m_context(context) {
  // Both bindings are read before anything is bound, because the steps below rebind both targets
  // and the last two calls restore these values.
  GLint currentFrameBuffer = 0;
  GLint currentRenderBuffer = 0;
  KX_GL(glGetIntegerv(GL_FRAMEBUFFER_BINDING, &currentFrameBuffer));
  KX_GL(glGetIntegerv(GL_RENDERBUFFER_BINDING, &currentRenderBuffer));

  KX_GL(glGenRenderbuffers(1, &m_depth));
  KX_GL(glBindRenderbuffer(GL_RENDERBUFFER, m_depth));
  KX_GL(glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, width, height));
  KX_GL(glBindRenderbuffer(GL_RENDERBUFFER, 0));

  KX_GL(glGenFramebuffers(1, &m_target));
  KX_GL(glBindFramebuffer(GL_FRAMEBUFFER, m_target));
  KX_GL(glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_depth));

  KX_GL(glBindRenderbuffer(GL_RENDERBUFFER, currentRenderBuffer));
  KX_GL(glBindFramebuffer(GL_FRAMEBUFFER, currentFrameBuffer));
}

GLESFrameBufferOjbect::~GLESFrameBufferOjbect() {
  if (!m_context) return;
  m_context->Release(GLESContext::eObject_FrameBuffer, m_target);
  m_context->Release(GLESContext::eObject_RenderBuffer, m_depth);
}

}  // namespace Graphics
}  // namespace Kx
