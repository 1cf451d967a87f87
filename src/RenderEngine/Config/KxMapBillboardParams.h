#pragma once
// The style of a billboard label: a road name on a sign facing the viewer,
// drawn as an icon widened to the text. The annotation style plus the two
// fields the billboard-label builder reads.
#include <memory>
#include <string>

#include "RenderEngine/Config/KxMapAnnotationParams.h"

class KxMapBillboardParams : public KxMapAnnotationParams {
 public:
  KxMapBillboardParams(const std::shared_ptr<KxMapConf>& configuration, const std::string& key, unsigned zoomLevel);

  // The factor applied to the label's bounds before culling.
  double GetCullBoundsScale() const { return m_cullBoundsScale; }
  KxMapBillboardParams& SetCullBoundsScale(double scale);
  // The sign's fixed ends, as a share of the icon's texture width.
  double GetIconBorderWidth() const { return m_iconBorderWidth; }
  KxMapBillboardParams& SetIconBorderWidth(double width);

 private:
  double m_cullBoundsScale = 0.0;
  double m_iconBorderWidth = 0.0;
};
