/*
 * Adds the flat-label fields to the annotation style, reading them with the configuration, key and
 * level that the base class holds.
 */
#include "RenderEngine/Config/KxMapFlatLabelParams.h"

#include "RenderEngine/Config/KxMapStyleParamsUtil.h"

KxMapFlatLabelParams::KxMapFlatLabelParams(const std::shared_ptr<KxMapConf>& configuration, const std::string& key,
                                           unsigned zoomLevel)
    : KxMapAnnotationParams(configuration, key, zoomLevel) {
  // Without a configuration the header's initial values stand, such as 10.0 for the length limit
  // ratio.
  if (!Config()) return;
  KxMapStyleParamsUtil reader(Config(), GetStyleKey(), GetZoomLevel());
  reader.GetValue(".flip", m_flip);
  reader.GetValue(".label_four_ways", m_labelFourWays);
  reader.GetValue(".reshape_contextual", m_reshapeContextual);
  reader.GetValue(".cull_bounds_scale", m_cullBoundsScale);
  reader.GetValue(".length_limit_ratio", m_lengthLimitRatio);
}
