/*
 * Creates a buffer object, fills it from the parameters and releases its name to the context on
 * destruction.
 */
#include "RenderInterface/GLES/GLESGpuBuffer.h"

#include "RenderInterface/GLES/GLESContext.h"
#include "RenderInterface/GLES/KxGL.h"

namespace Kx {
namespace Graphics {

GLESGpuBuffer::GLESGpuBuffer(const GpuBufferParam& params, const std::shared_ptr<GLESContext>& context)
    : m_context(context), m_params(params) {
  KX_GL(glGenBuffers(1, &m_buffer));
  // Type 1 selects index data; any other value is handled as vertex data.
  m_target = params.type == 1 ? GL_ELEMENT_ARRAY_BUFFER : GL_ARRAY_BUFFER;
  KX_GL(glBindBuffer(m_target, m_buffer));
  m_usage = params.usage >= 3 ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW;
  KX_GL(glBufferData(m_target, params.size, params.data, m_usage));
  // Leaves the target unbound; the binding found on entry is not restored.
  KX_GL(glBindBuffer(m_target, 0));
}

GLESGpuBuffer::~GLESGpuBuffer() {
  if (m_context) m_context->Release(GLESContext::eObject_Buffer, m_buffer);
}

}  // namespace Graphics
}  // namespace Kx
