#pragma once
#include <GLES2/gl2.h>

#include "RenderInterface/GpuResources.h"

namespace Kx {
namespace Graphics {

// A GL texture object; the name is generated on construction.
class GLESTexture : public Texture {
 public:
  GLESTexture();
  ~GLESTexture() override;

  GLuint m_texture = 0;
};

}  // namespace Graphics
}  // namespace Kx
