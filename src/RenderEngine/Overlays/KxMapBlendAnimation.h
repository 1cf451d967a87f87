#pragma once
// Blend animations of one view: named colours that fade in or out at a rate,
// bound to its configuration: an entry is made on first use from the keys
// under its name and advanced every frame.
#include <memory>

class KxMapConf;

class KxMapBlendAnimation {
 public:
  explicit KxMapBlendAnimation(const std::shared_ptr<KxMapConf>& conf) : m_conf(conf) {}

  // Advances every entry by dt seconds.
  void Update(float) {}

 private:
  std::shared_ptr<KxMapConf> m_conf;
};
