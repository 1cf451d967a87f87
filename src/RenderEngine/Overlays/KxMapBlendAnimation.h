#pragma once
// Blend animations of one view: per name, a fraction that fades from 0 to 1
// (or back) at a configured rate, and a blend colour. The route renderers
// multiply the colour's alpha by the fraction to dim the map behind a
// highlighted route. An entry is made on the first query of its name from
// the keys name + ".blend_rate" (live) and name + ".blend_color" (parsed
// once) and advanced by every Update after that.
//
// Rendering thread only; no lock.
#include <map>
#include <memory>
#include <string>

#include "RenderEngine/Config/KxMapColor.h"
#include "RenderEngine/Config/KxMapConfHandle.h"

class KxMapAnimationKeys;
class KxMapConf;

class KxMapBlendAnimation {
 public:
  // The fades of the route highlight: the whole map behind the highlighted
  // route dimmed, or the other routes tinted.
  static const char* const kFullBackground;
  static const char* const kRouteOnly;

  explicit KxMapBlendAnimation(const std::shared_ptr<KxMapConf>& conf) : m_conf(conf) {}

  // Advances every entry by dt seconds, in name order.
  void Update(float dt);
  // The fade fraction of the name, 0 to 1.
  float AnimationValue(const std::string& name) const;
  KxMapColor FetchBlendColor(const std::string& name) const;
  // Whether the name's fraction still moves: the next Update changes it.
  bool IsFading(const std::string& name) const;
  // Forgets every entry: each fades in again from 0 at its next query.
  void Clear() { m_animations.clear(); }

 private:
  class Animation {
   public:
    explicit Animation(const KxMapAnimationKeys& keys);
    void Update(float dt);
    double Value() const { return m_value; }
    bool IsFading() const;
    const KxMapColor& BlendColor() const { return m_blendColor; }

   private:
    KxMapConfHandle<double> m_blendRatePerSecond;
    double m_value = 0;
    KxMapColor m_blendColor{255, 255, 255, 128};
  };

  const Animation& Find(const std::string& name) const;

  std::shared_ptr<KxMapConf> m_conf;
  // Queries of new names fill it.
  mutable std::map<std::string, Animation> m_animations;
};
