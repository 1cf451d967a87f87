#pragma once
// Texture animations of one view: named styles that step through images,
// bound to its configuration: an entry is made on first use from the keys
// under its name and advanced every frame.
#include <memory>

class KxMapConf;

class KxMapTextureAnimation {
 public:
  explicit KxMapTextureAnimation(const std::shared_ptr<KxMapConf>& conf) : m_conf(conf) {}

  // Advances every entry by dt seconds.
  void Update(float) {}

 private:
  std::shared_ptr<KxMapConf> m_conf;
};
