#pragma once
// Whether a renderer with alpha-test variants draws with one: only when the
// engine runs its programs in alpha-test mode and the renderer's own
// threshold (a live configuration handle) is above 0. Texels below the
// threshold are then discarded, so the transparent margins of icons and
// glyphs do not write depth over what lies behind them.
#include <optional>

#include "RenderEngine/Config/KxMapConfHandle.h"

class KxMapShaderPack;

class KxMapAlphaTest {
 public:
  // The threshold to store in the pack's alpha-test textured program, or
  // empty for the plain program: the mode lacks the alpha-test bit, the
  // program is missing, or the handle is empty or not above 0.
  static std::optional<float> Threshold(const KxMapShaderPack& pack, const KxMapConfHandle<double>& threshold);
};
