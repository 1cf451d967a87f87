/*
 * Builds the bounding box debug settings by starting from the struct's defaults and overwriting
 * those the configuration supplies.
 */
#include "RenderEngine/Engine/BoundingBoxDisplayConfig.h"

#include <string>

#include "RenderEngine/Config/KxMapConf.h"

namespace {

// `color` is both the default and the result: it is assigned just when the handle for the key is
// non-empty, so the caller passes a member that already holds its default.
void ReadColor(const KxMapConf& conf, const char* key, KxMapColor& color) {
  if (KxMapConfHandle<std::string> text = conf.GetParam<std::string>(key)) color = KxMapColor(*text);
}

}  // namespace

BoundingBoxDisplayConfig BoundingBoxDisplayConfig::Read(const KxMapConf& conf) {
  BoundingBoxDisplayConfig config;
  config.m_showBoundingBoxForFlatFeature =
      conf.GetParam<bool>("debug.bounding_box.show_bounding_box_for_flat_feature").GetOr(false);
  ReadColor(conf, "debug.bounding_box.flat_feature_bounding_box_color.label", config.m_labelBoxColor);
  ReadColor(conf, "debug.bounding_box.flat_feature_bounding_box_color.orthogonal", config.m_orthogonalBoxColor);
  ReadColor(conf, "debug.bounding_box.flat_feature_bounding_box_color.optimized", config.m_optimizedBoxColor);
  ReadColor(conf, "debug.bounding_box.projected_bounding_box_color", config.m_projectedBoxColor);
  return config;
}
