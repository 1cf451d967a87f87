#include "RenderEngine/Renderers/KxMapAlphaTest.h"

#include "RenderEngine/Gpu/KxMapShaderPack.h"

std::optional<float> KxMapAlphaTest::Threshold(const KxMapShaderPack& pack, const KxMapConfHandle<double>& threshold) {
  if (!(pack.GetMode() & KxMapShaderPack::eMode_AlphaTest) || !pack.m_alphaTest.m_U203) return std::nullopt;
  const double value = threshold.GetOr(0.0);
  if (!(value > 0.0)) return std::nullopt;
  return static_cast<float>(value);
}
