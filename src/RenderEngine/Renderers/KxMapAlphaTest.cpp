/*
 * Narrows a renderer's double threshold to a float once the pack's mode and program allow alpha
 * testing.
 */
#include "RenderEngine/Renderers/KxMapAlphaTest.h"

#include "RenderEngine/Renderers/KxMapShaderPack.h"

std::optional<float> KxMapAlphaTest::Threshold(const KxMapShaderPack& pack, const KxMapConfHandle<double>& threshold) {
  if (!pack.UsesAlphaTest(threshold) || !pack.m_alphaTest.m_U203) return std::nullopt;
  return static_cast<float>(threshold.Get());
}
