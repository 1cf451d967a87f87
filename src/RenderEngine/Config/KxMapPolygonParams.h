#pragma once
// The style of one kind of area: its fill colour at the object's zoom level
// and, for textured areas, the texture and its tiling per zoom level.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "RenderEngine/Config/KxMapStyleParams.h"

class KxMapPolygonParams : public KxMapStyleParams {
 public:
  KxMapPolygonParams(const std::shared_ptr<KxMapConf>& configuration, const std::string& key, unsigned zoomLevel);

  unsigned char GetColorRed() const { return m_red; }
  unsigned char GetColorGreen() const { return m_green; }
  unsigned char GetColorBlue() const { return m_blue; }
  unsigned char GetColorAlpha() const { return m_alpha; }
  void SetColor(unsigned char red, unsigned char green, unsigned char blue, unsigned char alpha);

  bool Textured(uint32_t zoomLevel) const;
  // The texture lists are read only when Textured holds at some level; they
  // give "" and 0.0 otherwise.
  const std::string& Texture1(uint32_t zoomLevel) const;
  double TextureWidth(uint32_t zoomLevel) const;
  double TextureHeight(uint32_t zoomLevel) const;
  double TextureStretchFactor(uint32_t zoomLevel) const;

 private:
  unsigned char m_red = 124;
  unsigned char m_green = 124;
  unsigned char m_blue = 124;
  unsigned char m_alpha = 255;
  std::shared_ptr<std::vector<bool>> m_textured;
  std::shared_ptr<std::vector<std::string>> m_texture;
  std::shared_ptr<std::vector<double>> m_textureWidth;
  std::shared_ptr<std::vector<double>> m_textureHeight;
  std::shared_ptr<std::vector<double>> m_textureStretchFactor;
};
