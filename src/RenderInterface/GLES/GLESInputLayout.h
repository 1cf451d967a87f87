#pragma once
#include <GLES2/gl2.h>

#include <cstdint>
#include <vector>

#include "RenderInterface/GpuResources.h"

namespace Kx {
namespace Graphics {

// How a vertex buffer feeds one program's attributes: the components that
// the program has, with their locations, and the vertex stride.
class GLESInputLayout : public InputLayout {
 public:
  struct Attribute {
    int location;
    int size;
    GLenum type;
    bool normalize;
    uint32_t offset;
  };

  GLESInputLayout(GLuint program, const InputComponent* components, unsigned count);

  // With the vertex buffer bound to GL_ARRAY_BUFFER: sets the attribute
  // pointers, enables their arrays and stores the enabled set in *enabled.
  void Bind(unsigned* enabled) const;

  uint32_t GetAttributeSet() const { return m_attributeSet; }
  uint32_t GetStride() const { return m_stride; }
  const std::vector<Attribute>& GetAttributes() const { return m_attributes; }

  // The GL type of a component type code.
  static GLenum GetComponentType(uint32_t code);

 private:
  uint32_t m_attributeSet = 0;  // bit l for every location l fed
  uint32_t m_stride = 0;
  std::vector<Attribute> m_attributes;
};

}  // namespace Graphics
}  // namespace Kx
