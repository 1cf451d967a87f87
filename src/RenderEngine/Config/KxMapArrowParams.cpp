#include "RenderEngine/Config/KxMapArrowParams.h"

#include "RenderEngine/Config/KxMapColor.h"
#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapStyleParamsUtil.h"

namespace {

// The widths under `base` of the style itself, without the default style. A
// missing count is logged by the lookup; the list ends at the first element
// that is missing or not a number.
std::vector<double> ReadWidths(const KxMapConf& conf, const std::string& base) {
  std::vector<double> widths;
  // The count is a document number: out-of-range values are clamped and a
  // NaN reads nothing.
  auto count = conf.GetParam<double>(KxMapValueCountAddress(base));
  const int n = count ? KxMapStyleParamsUtil::TruncateToInt(count.Get(), 0) : 0;
  for (int i = 0; i < n; ++i) {
    auto width = conf.GetParam<double>(KxMapAppendIndex(base, i));
    if (!width) break;
    widths.push_back(width.Get());
  }
  return widths;
}

}  // namespace

KxMapArrowParams::KxMapArrowParams(const std::shared_ptr<KxMapConf>& configuration, const std::string& key)
    : KxMapStyleParams(configuration, key, 0) {
  if (!configuration) return;
  KxMapStyleParamsUtil reader(configuration, key);
  KxMapColor outer(m_outerRed, m_outerGreen, m_outerBlue, m_outerAlpha);
  reader.GetValue(".outer_color", outer);
  SetOuterColor(outer.r, outer.g, outer.b, outer.a);
  KxMapColor inner(m_innerRed, m_innerGreen, m_innerBlue, m_innerAlpha);
  reader.GetValue(".inner_color", inner);
  SetInnerColor(inner.r, inner.g, inner.b, inner.a);
  reader.GetValue(".length_forward", m_lengthForward);
  reader.GetValue(".length_backward", m_lengthBackward);
  reader.GetValue(".detached_head", m_detachedHead);
  m_outerWidths = ReadWidths(*configuration, key + ".outer_width");
  m_innerWidths = ReadWidths(*configuration, key + ".inner_width");
}

void KxMapArrowParams::SetOuterColor(unsigned char red, unsigned char green, unsigned char blue,
                                     unsigned char alpha) {
  m_outerRed = red;
  m_outerGreen = green;
  m_outerBlue = blue;
  m_outerAlpha = alpha;
}

void KxMapArrowParams::SetInnerColor(unsigned char red, unsigned char green, unsigned char blue,
                                     unsigned char alpha) {
  m_innerRed = red;
  m_innerGreen = green;
  m_innerBlue = blue;
  m_innerAlpha = alpha;
}
