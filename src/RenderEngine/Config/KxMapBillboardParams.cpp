/*
 * Adds two fields to the annotation style: the constructor reads them through the key and zoom
 * level held by the base, and the setters replace them and return the object, so calls can be
 * chained.
 */
#include "RenderEngine/Config/KxMapBillboardParams.h"

#include "RenderEngine/Config/KxMapStyleParamsUtil.h"

KxMapBillboardParams::KxMapBillboardParams(const std::shared_ptr<KxMapConf>& configuration, const std::string& key,
                                           unsigned zoomLevel)
    : KxMapAnnotationParams(configuration, key, zoomLevel) {
  // Without a configuration both fields stay 0.0.
  if (!Config()) return;
  KxMapStyleParamsUtil reader(Config(), GetStyleKey(), GetZoomLevel());
  reader.GetValue(".cull_bounds_scale", m_cullBoundsScale);
  reader.GetValue(".icon_border_w", m_iconBorderWidth);
}

KxMapBillboardParams& KxMapBillboardParams::SetCullBoundsScale(double scale) {
  m_cullBoundsScale = scale;
  return *this;
}

KxMapBillboardParams& KxMapBillboardParams::SetIconBorderWidth(double width) {
  m_iconBorderWidth = width;
  return *this;
}
