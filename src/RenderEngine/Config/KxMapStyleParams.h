#pragma once
// The common base of every style parameter object: the view configuration the
// values were read from, the style key and the zoom level the object serves.
#include <cstdint>
#include <memory>
#include <string>

class KxMapConf;

class KxMapStyleParams {
 public:
  KxMapStyleParams(const std::shared_ptr<KxMapConf>& configuration, const std::string& key, unsigned zoomLevel);

  const std::shared_ptr<KxMapConf>& Config() const { return m_config; }
  const std::string& GetStyleKey() const { return m_styleKey; }
  // The level that scalar fields were read at and that per-level accessors
  // fall back to.
  uint32_t GetZoomLevel() const { return m_zoomLevel; }
  // The style factory moves a cached object to the level of each request.
  void SetZoomLevel(unsigned zoomLevel) { m_zoomLevel = zoomLevel; }
  bool Valid() const { return m_config != nullptr && !m_styleKey.empty(); }

 private:
  std::shared_ptr<KxMapConf> m_config;
  std::string m_styleKey;
  uint32_t m_zoomLevel;
};
