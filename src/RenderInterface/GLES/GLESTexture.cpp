/*
 * Generates a texture name in the current context, which must be the one passed in, and releases
 * it there on destruction.
 */
#include "RenderInterface/GLES/GLESTexture.h"

#include "RenderInterface/GLES/GLESContext.h"
#include "RenderInterface/GLES/KxGL.h"

namespace Kx {
namespace Graphics {

GLESTexture::GLESTexture(const std::shared_ptr<GLESContext>& context) : m_context(context) {
  KX_GL(glGenTextures(1, &m_texture));
}

GLESTexture::~GLESTexture() {
  if (m_context) m_context->Release(GLESContext::eObject_Texture, m_texture);
}

}  // namespace Graphics
}  // namespace Kx
