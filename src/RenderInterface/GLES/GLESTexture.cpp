#include "RenderInterface/GLES/GLESTexture.h"

#include "RenderInterface/GLES/KxGL.h"

namespace Kx {
namespace Graphics {

GLESTexture::GLESTexture() { KX_GL(glGenTextures(1, &m_texture)); }

GLESTexture::~GLESTexture() {
  if (m_texture != 0) glDeleteTextures(1, &m_texture);
  gl::CheckGlCall("glDeleteTextures(1, &m_texture)");
}

}  // namespace Graphics
}  // namespace Kx
