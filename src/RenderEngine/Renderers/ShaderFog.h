#pragma once
// The per-program state that the fog and alpha-test variants upload at
// every draw. The variants without fog or alpha test hold nothing.
#include <memory>

#include "RenderEngine/Config/KxMapColor.h"
#include "RenderEngine/Renderers/UniformValues.h"
#include "RenderInterface/GpuResources.h"

template <bool fogActive>
class ShaderFog {
 public:
  void Apply(const std::shared_ptr<Kx::Graphics::GpuProgramParam>&) {}
};

template <>
class ShaderFog<true> {
 public:
  void SetColor(const KxMapColor& color) {
    m_color[0] = color.r / 255.0f;
    m_color[1] = color.g / 255.0f;
    m_color[2] = color.b / 255.0f;
    m_color[3] = color.a / 255.0f;
  }
  void Apply(const std::shared_ptr<Kx::Graphics::GpuProgramParam>& params) {
    params->SetFloat(UniformValues::fog_color_unif, 1, m_color);
    params->SetFloat(UniformValues::fog_start_unif, m_start);
    params->SetFloat(UniformValues::fog_end_unif, m_end);
  }

  float m_start = 0.0f;
  float m_end = 0.0f;
  float m_color[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

template <bool ATActive>
class ShaderAlphaTest {
 public:
  void Apply(const std::shared_ptr<Kx::Graphics::GpuProgramParam>&) {}
};

template <>
class ShaderAlphaTest<true> {
 public:
  void Apply(const std::shared_ptr<Kx::Graphics::GpuProgramParam>& params) {
    params->SetFloat(UniformValues::alpha_value_unif, m_value);
  }

  // The renderer stores the threshold here before drawing.
  float m_value = 0.0f;
};
