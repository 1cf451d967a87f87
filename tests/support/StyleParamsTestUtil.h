#pragma once
// Small helpers of the style parameter and settings tests.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "RenderEngine/Config/KxMapAnnotationParams.h"
#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapDefaultViewConf.h"

namespace Kx {
namespace Test {

inline void MergeJson(KxMapConf& conf, const std::string& text) {
  conf.ExtendFromJSON(std::vector<char>(text.begin(), text.end()));
}

// The built-in view document with its first `from` replaced by `to`, as a
// host document that removes or retypes a setting.
inline std::shared_ptr<KxMapConf> DefaultViewWith(const std::string& from, const std::string& to) {
  std::string text = configs_default_view_json;
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return std::make_shared<KxMapConf>(text.c_str());
}

inline std::vector<unsigned> TextColor(const KxMapAnnotationParams& p) {
  return {p.GetTextColorRed(), p.GetTextColorGreen(), p.GetTextColorBlue(), p.GetTextColorAlpha()};
}

inline std::vector<unsigned> OutlineColor(const KxMapAnnotationParams& p) {
  return {p.GetOutlineColorRed(), p.GetOutlineColorGreen(), p.GetOutlineColorBlue(), p.GetOutlineColorAlpha()};
}

}  // namespace Test
}  // namespace Kx
