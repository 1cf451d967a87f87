#pragma once
// Texture animations of one view: per name, a texture offset that scrolls
// at a configured speed and wraps past 1. The traffic renderers scroll their
// pattern by it, under the traffic style's name. An entry is made on the
// first query of its name from the key name + ".offset_per_second" (live)
// and advanced by every Update after that.
//
// Rendering thread only; no lock.
#include <map>
#include <memory>
#include <string>

#include "RenderEngine/Config/KxMapConfHandle.h"

class KxMapAnimationKeys;
class KxMapConf;

class KxMapTextureAnimation {
 public:
  explicit KxMapTextureAnimation(const std::shared_ptr<KxMapConf>& conf) : m_conf(conf) {}

  // Advances every entry by dt seconds.
  void Update(float dt);
  // The offset of the name.
  float AnimationValue(const std::string& name) const;

 private:
  class Animation {
   public:
    explicit Animation(const KxMapAnimationKeys& keys);
    void Update(float dt);
    double Offset() const { return m_offset; }

   private:
    KxMapConfHandle<double> m_offsetPerSecond;
    double m_offset = 0;
  };

  std::shared_ptr<KxMapConf> m_conf;
  // Queries of new names fill it.
  mutable std::map<std::string, Animation> m_animations;
};
