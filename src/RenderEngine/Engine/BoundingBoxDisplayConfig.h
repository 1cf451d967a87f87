#pragma once
// The debug settings of the label bounding boxes, read once from the engine
// configuration and handed by value to the flat and point label builders and
// the flat label and bounding box renderers.
#include "RenderEngine/Config/KxMapColor.h"

class KxMapConf;

struct BoundingBoxDisplayConfig {
  bool m_showBoundingBoxForFlatFeature = false;
  KxMapColor m_labelBoxColor{0x00, 0x50, 0x00, 0x3c};
  KxMapColor m_orthogonalBoxColor{0x96, 0x00, 0x00, 0x50};
  KxMapColor m_optimizedBoxColor{0x00, 0x00, 0x96, 0x50};
  // Of the culled objects' projected boxes; alpha 0 draws none.
  KxMapColor m_projectedBoxColor{0x96, 0x96, 0x00, 0x00};

  // The five "debug.bounding_box" keys; a key that is missing or of another
  // type keeps its default.
  static BoundingBoxDisplayConfig Read(const KxMapConf& conf);
};
