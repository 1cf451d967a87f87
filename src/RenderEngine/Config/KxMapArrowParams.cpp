#include "RenderEngine/Config/KxMapArrowParams.h"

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
  reader.GetValue(".outer_color", m_outerColor);
  reader.GetValue(".inner_color", m_innerColor);
  reader.GetValue(".length_forward", m_lengthForward);
  reader.GetValue(".length_backward", m_lengthBackward);
  reader.GetValue(".detached_head", m_detachedHead);
  // A style with no keys of its own (one the configuration lacks, which the
  // host's look-up has reported once, or an empty one) has no widths: its
  // missing counts are not logged key by key.
  if (configuration->ChildNames(key).empty()) return;
  m_outerWidths = ReadWidths(*configuration, key + ".outer_width");
  m_innerWidths = ReadWidths(*configuration, key + ".inner_width");
}
