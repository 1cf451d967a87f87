#pragma once
// The style of one traffic level: the band colour and the name of its
// animation texture, read at level 0.
#include <memory>
#include <string>

#include "RenderEngine/Config/KxMapColor.h"
#include "RenderEngine/Config/KxMapStyleParams.h"

class KxMapTrafficParams : public KxMapStyleParams {
 public:
  KxMapTrafficParams(const std::shared_ptr<KxMapConf>& configuration, const std::string& key);

  const KxMapColor& Color() const { return m_color; }
  // Empty for levels drawn without animation.
  const std::string& AnimationTexture() const { return m_animationTexture; }

 private:
  KxMapColor m_color{0, 0, 0, 255};
  std::string m_animationTexture;
};
