#pragma once
#include <GLES2/gl2.h>

#include <memory>

#include "RenderInterface/GpuResources.h"

namespace Kx {
namespace Graphics {

class GLESContext;

// A GL frame buffer of one context with a 16-bit depth renderbuffer; the
// colour texture is attached by the device. Construction leaves GL's
// bindings as it found them.
class GLESFrameBufferOjbect : public FrameBufferOjbect {
 public:
  GLESFrameBufferOjbect(unsigned width, unsigned height, const std::shared_ptr<GLESContext>& context);
  ~GLESFrameBufferOjbect() override;

  const std::shared_ptr<GLESContext> m_context;
  GLuint m_depth = 0;
  GLuint m_target = 0;
};

}  // namespace Graphics
}  // namespace Kx
