#pragma once
#include <GLES2/gl2.h>

#include <memory>

#include "RenderInterface/GpuResources.h"

namespace Kx {
namespace Graphics {

class GLESContext;

// A GL texture object of one context; the name is generated on construction
// and released to that context when the object goes.
class GLESTexture : public Texture {
 public:
  explicit GLESTexture(const std::shared_ptr<GLESContext>& context);
  ~GLESTexture() override;

  const std::shared_ptr<GLESContext> m_context;
  GLuint m_texture = 0;
};

}  // namespace Graphics
}  // namespace Kx
