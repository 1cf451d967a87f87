/*
 * Matches a vertex format to a program's attributes by name, then points GL at the matching
 * components.
 */
#include "RenderInterface/GLES/GLESInputLayout.h"

#include <algorithm>
#include <cstdint>

#include "RenderInterface/GLES/KxGL.h"

namespace Kx {
namespace Graphics {

// Codes 3, 5 and 6 share GL_FLOAT because the number of components is carried separately; unknown
// codes fall back to GL_BYTE.
GLenum GLESInputLayout::GetComponentType(uint32_t code) {
  switch (code) {
    case 1:
      return GL_UNSIGNED_BYTE;
    case 2:
      return GL_SHORT;
    case 3:
    case 5:
    case 6:
      return GL_FLOAT;
    case 4:
      return GL_UNSIGNED_SHORT;
    default:
      return GL_BYTE;
  }
}

GLESInputLayout::GLESInputLayout(GLuint program, const InputComponent* components,
                                 unsigned count) {
  for (unsigned i = 0; i < count; ++i) {
    const InputComponent& c = components[i];
    const GLenum type = GetComponentType(c.type);
    // Normalisation only has meaning for integer data, so it is switched off for floats.
    const bool normalize = type == GL_FLOAT ? false : c.normalize;
    GLint location = -1;
    KX_GL_AS(location = glGetAttribLocation(program, c.name), "glGetAttribLocation(program, c.name)");
    if (location != -1) {
      // Locations of 32 and above have no bit; drivers report far fewer.
      if (location < 32) m_attributeSet |= 1u << location;
      m_attributes.push_back({location, static_cast<int>(c.count), type, normalize, c.offset});
    }
    // Components the program lacks still count, as their bytes are in the buffer: 12 bytes at
    // offset 0 and 8 at offset 12 give a stride of 20.
    m_stride = std::max(m_stride, c.offset + c.size);
  }
}

void GLESInputLayout::Bind(unsigned* enabled) const {
  *enabled = m_attributeSet;
  // GL records the buffer bound at each pointer call.
  for (const Attribute& a : m_attributes) {
    KX_GL_AS(glVertexAttribPointer(a.location, a.size, a.type, a.normalize, m_stride,
                                   reinterpret_cast<const void*>(static_cast<uintptr_t>(a.offset))),
             "glVertexAttribPointer(a.location, a.size, a.type, a.normalize, m_stride, a.offset)");
    KX_GL(glEnableVertexAttribArray(a.location));
  }
}

}  // namespace Graphics
}  // namespace Kx
