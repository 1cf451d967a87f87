#pragma once
#include <GLES2/gl2.h>

#include "RenderInterface/GpuResources.h"

namespace Kx {
namespace Graphics {

// A GL frame buffer with a 16-bit depth renderbuffer; the colour texture is
// attached by the device. Construction leaves GL's bindings as it found them.
class GLESFrameBufferOjbect : public FrameBufferOjbect {
 public:
  GLESFrameBufferOjbect(unsigned width, unsigned height);
  ~GLESFrameBufferOjbect() override;

  GLuint m_depth = 0;
  GLuint m_target = 0;
};

}  // namespace Graphics
}  // namespace Kx
