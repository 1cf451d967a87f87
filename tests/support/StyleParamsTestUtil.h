#pragma once
// Small helpers of the style parameter tests.
#include <memory>
#include <string>
#include <vector>

#include "RenderEngine/Config/KxMapAnnotationParams.h"
#include "RenderEngine/Config/KxMapConf.h"

namespace Kx {
namespace Test {

inline void MergeJson(KxMapConf& conf, const std::string& text) {
  conf.ExtendFromJSON(std::vector<char>(text.begin(), text.end()));
}

inline std::vector<unsigned> TextColor(const KxMapAnnotationParams& p) {
  return {p.GetTextColorRed(), p.GetTextColorGreen(), p.GetTextColorBlue(), p.GetTextColorAlpha()};
}

inline std::vector<unsigned> OutlineColor(const KxMapAnnotationParams& p) {
  return {p.GetOutlineColorRed(), p.GetOutlineColorGreen(), p.GetOutlineColorBlue(), p.GetOutlineColorAlpha()};
}

}  // namespace Test
}  // namespace Kx
