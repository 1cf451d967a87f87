/*
 * Fills both fields through one style reader, so a field found nowhere keeps its in-class default:
 * opaque black, or no texture name.
 */
#include "RenderEngine/Config/KxMapTrafficParams.h"

#include "RenderEngine/Config/KxMapStyleParamsUtil.h"

KxMapTrafficParams::KxMapTrafficParams(const std::shared_ptr<KxMapConf>& configuration, const std::string& key)
    : KxMapStyleParams(configuration, key, 0) {
  KxMapStyleParamsUtil reader(configuration, key, 0);
  reader.GetValue(".color1", m_color);
  reader.GetValue(".animation_texture", m_animationTexture);
}
