// Textures, samplers and frame buffers of the OpenGL ES device.
//
// Not yet built: every creation below returns an empty pointer and every
// operation writes an error line, so that callers fail visibly. Binding
// textures to units for drawing already works (see KxGLESRenderInterface.cpp).
#include "RenderInterface/GLES/KxGLESRenderInterface.h"
#include "foundation/Log.h"

KX_LOG_INIT();

namespace Kx {
namespace Graphics {

namespace {

Foundation::Topic s_topic("KxGLESRenderInterface");

void NotYet(const char* operation) {
  KX_LOG(s_topic, Foundation::LogLevel_Error)
      << "GLESRenderInterface::" << operation << "() is not implemented yet";
}

}  // namespace

std::shared_ptr<SamplerState> GLESRenderInterface::CreateSamplerState(const SamplerStateParam&) {
  NotYet("CreateSamplerState");
  return nullptr;
}

std::vector<eColorFormat>& GLESRenderInterface::GetSupportedCompressedTextureFormat() {
  return m_compressedFormats;
}

std::shared_ptr<Texture> GLESRenderInterface::CreateTexture2D(const Texture2DParam&,
                                                              const std::vector<unsigned char*>&,
                                                              std::shared_ptr<SamplerState>) {
  NotYet("CreateTexture2D");
  return nullptr;
}

std::shared_ptr<Texture> GLESRenderInterface::CreateTexture2D(
    const Texture2DParam&, const std::vector<std::vector<unsigned char> >&,
    std::shared_ptr<SamplerState>) {
  NotYet("CreateTexture2D");
  return nullptr;
}

void GLESRenderInterface::UpdateTexture2D(const std::shared_ptr<Texture>&, const Texture2DParam&,
                                          const std::vector<unsigned char*>&, unsigned,
                                          unsigned) {
  NotYet("UpdateTexture2D");
}

void GLESRenderInterface::UpdateTexture2D(const std::shared_ptr<Texture>&, const Texture2DParam&,
                                          const std::vector<std::vector<unsigned char> >&,
                                          unsigned, unsigned) {
  NotYet("UpdateTexture2D");
}

std::shared_ptr<FrameBufferOjbect> GLESRenderInterface::CreateFrameBufferObject(unsigned,
                                                                               unsigned) {
  NotYet("CreateFrameBufferObject");
  return nullptr;
}

void GLESRenderInterface::AttachTextureFBO(const std::shared_ptr<FrameBufferOjbect>&,
                                           std::shared_ptr<Texture>) {
  NotYet("AttachTextureFBO");
}

void GLESRenderInterface::BindFrameBufferObject(const std::shared_ptr<FrameBufferOjbect>&) {
  NotYet("BindFrameBufferObject");
}

void GLESRenderInterface::UnbindFrameBufferObject(const std::shared_ptr<FrameBufferOjbect>&) {
  NotYet("UnbindFrameBufferObject");
}

void GLESRenderInterface::FillFrameBufferObjectTextureMatrix(float (*matrix)[4]) {
  // A frame buffer's colour texture is addressed like the screen, unflipped.
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) matrix[i][j] = i == j ? 1.0f : 0.0f;
}

}  // namespace Graphics
}  // namespace Kx
