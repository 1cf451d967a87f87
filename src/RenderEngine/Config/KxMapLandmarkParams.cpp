/*
 * Fills a landmark style at zoom level 0; a setting found neither under the style key nor under
 * its section's default key keeps its declared value.
 */
#include "RenderEngine/Config/KxMapLandmarkParams.h"

#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapStyleParamsUtil.h"

KxMapLandmarkParams::KxMapLandmarkParams(const std::shared_ptr<KxMapConf>& configuration, const std::string& key)
    : KxMapStyleParams(configuration, key, 0) {
  if (configuration) m_showLandmarks = configuration->GetParam<bool>("view.defaults.show_landmarks");
  ReadStyle();
}

void KxMapLandmarkParams::ReadStyle() {
  // The reader dereferences the configuration on every search, so a null one must stop here.
  if (!Config()) return;
  KxMapStyleParamsUtil reader(Config(), GetStyleKey(), 0);
  reader.GetValue(".animation_time", m_transitionDuration);
  reader.GetValue(".priority", m_priority);
  reader.GetValue(".immunity_group", m_cullImmunityGroupName);
  reader.GetValue(".always_visible", m_alwaysVisible);
  reader.GetValue(".alpha", m_alpha);
}
