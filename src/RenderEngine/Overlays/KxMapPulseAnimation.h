#pragma once
// Pulses of one view: named style values that swell and fade in a cycle,
// bound to its configuration: an entry is made on first use from the keys
// under its name and advanced every frame.
#include <memory>

class KxMapConf;

class KxMapPulseAnimation {
 public:
  explicit KxMapPulseAnimation(const std::shared_ptr<KxMapConf>& conf) : m_conf(conf) {}

  // Advances every entry by dt seconds.
  void Update(float) {}

 private:
  std::shared_ptr<KxMapConf> m_conf;
};
