#pragma once
// The base of every shader program: KxMapShdrBase plus, by the template
// flags, the fog state and the alpha-test threshold that are uploaded at
// every draw.
//
// Calling order for a draw: StartUsing (or KxMapUse), the setters of the
// program class, SetProjection, SetModelView, SetBufferObject (and the index
// buffer), then DrawArray, or DrawIndexed.
#include "RenderEngine/Renderers/KxMapShdrBase.h"
#include "RenderEngine/Renderers/ShaderFog.h"

template <bool fogActive, bool ATActive>
class KxMapShdr : public KxMapShdrBase {
 public:
  static constexpr bool kFog = fogActive;
  static constexpr bool kAlphaTest = ATActive;

  using KxMapShdrBase::KxMapShdrBase;

  // Sets the fog and alpha-test uniforms, then uploads every changed
  // uniform. Nothing for a program that did not load.
  void ApplyParams() {
    if (!m_params) return;
    m_fog.Apply(m_params);
    m_alphaTest.Apply(m_params);
    m_params->Apply();
  }

  void DrawArray(Kx::Graphics::ePrimitiveTopology topology, unsigned first, unsigned count) {
    if (!m_params) return;
    m_fog.Apply(m_params);
    m_alphaTest.Apply(m_params);
    Draw(topology, first, count, false);
  }

  // Draws count indices of the bound index buffer, starting first bytes in.
  void DrawIndexed(Kx::Graphics::ePrimitiveTopology topology, unsigned first, unsigned count) {
    if (!m_params) return;
    m_fog.Apply(m_params);
    m_alphaTest.Apply(m_params);
    Draw(topology, first, count, true);
  }

  // Set by the shader pack (fog) and by the renderer before drawing (alpha).
  ShaderFog<fogActive> m_fog;
  ShaderAlphaTest<ATActive> m_alphaTest;
};
