#pragma once
#include <GLES2/gl2.h>

#include <cstdint>

#include "RenderInterface/GpuResources.h"

namespace Kx {
namespace Graphics {

// Sampling settings applied when a texture is created; no GL object. The GL
// enumerators are held as floats for glTexParameterf.
class GLESSamplerState : public SamplerState {
 public:
  explicit GLESSamplerState(const SamplerStateParam& param)
      : filter(param.filter),
        m_magFilter(param.filter == 1 ? GL_LINEAR : GL_NEAREST),
        m_wrapS(param.addressU == eSamplerAddressMode_Clamp ? GL_CLAMP_TO_EDGE : GL_REPEAT),
        m_wrapT(param.addressV == eSamplerAddressMode_Clamp ? GL_CLAMP_TO_EDGE : GL_REPEAT) {}

  uint32_t filter;
  float m_magFilter;
  float m_wrapS;
  float m_wrapT;
};

}  // namespace Graphics
}  // namespace Kx
