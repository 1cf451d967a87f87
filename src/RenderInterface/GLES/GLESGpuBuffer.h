#pragma once
#include <GLES2/gl2.h>

#include <memory>

#include "RenderInterface/GpuResources.h"

namespace Kx {
namespace Graphics {

class GLESContext;

// A GL buffer object of one context holding vertex data (GL_ARRAY_BUFFER) or
// 16-bit indices (GL_ELEMENT_ARRAY_BUFFER); the device tells the two apart by
// m_target.
class GLESGpuBuffer : public GpuBuffer {
 public:
  GLESGpuBuffer(const GpuBufferParam& params, const std::shared_ptr<GLESContext>& context);
  ~GLESGpuBuffer() override;

  const std::shared_ptr<GLESContext> m_context;
  GpuBufferParam m_params;
  GLenum m_usage = GL_STATIC_DRAW;
  GLenum m_target = GL_ARRAY_BUFFER;
  GLuint m_buffer = 0;  // 0 when generation failed
};

}  // namespace Graphics
}  // namespace Kx
