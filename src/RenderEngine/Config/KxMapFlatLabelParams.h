#pragma once
// The style of a flat label: a text laid on the map along a line
// ("flat_feature") or at a point ("flat_point"). The annotation style plus the
// fields only the flat-label builders read.
#include <memory>
#include <string>

#include "RenderEngine/Config/KxMapAnnotationParams.h"

class KxMapFlatLabelParams : public KxMapAnnotationParams {
 public:
  KxMapFlatLabelParams(const std::shared_ptr<KxMapConf>& configuration, const std::string& key, unsigned zoomLevel);

  bool Flip() const { return m_flip; }
  // Line labels in four orientations instead of two.
  bool LabelFourWays() const { return m_labelFourWays; }
  // Placed glyphs of line labels are reshaped contextually.
  bool ReshapeContextual() const { return m_reshapeContextual; }
  double GetCullBoundsScale() const { return m_cullBoundsScale; }
  // How far a text may exceed its line and still be placed.
  double LengthLimitRatio() const { return m_lengthLimitRatio; }

 private:
  bool m_flip = false;
  bool m_labelFourWays = false;
  bool m_reshapeContextual = true;
  double m_cullBoundsScale = 1.0;
  // The built-in default style's ratio, for documents that give none.
  double m_lengthLimitRatio = 10.0;
};
