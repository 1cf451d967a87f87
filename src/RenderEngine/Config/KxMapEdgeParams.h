#pragma once
// The style of one kind of edge (a road class, border, railway, waterline,
// ferry or route line): draw groups, colours, textures and widths of its two
// strokes, and its traffic bands, each a list with one entry per zoom level.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "RenderEngine/Config/KxMapColor.h"
#include "RenderEngine/Config/KxMapStyleParams.h"

class KxMapEdgeParams : public KxMapStyleParams {
 public:
  KxMapEdgeParams(const std::shared_ptr<KxMapConf>& configuration, const std::string& key, unsigned zoomLevel);

  // Each accessor returns the entry of `zoomLevel`, or of the object's own
  // level for 0xFFFFFFFF and levels past the list. Copies share the lists, so
  // the references stay valid while any copy lives.
  bool Outlined(uint32_t zoomLevel) const;
  bool Textured(uint32_t zoomLevel) const;
  const std::string& DrawGroup1(uint32_t zoomLevel) const;
  const KxMapColor& Color1(uint32_t zoomLevel) const;
  const std::string& Texture1(uint32_t zoomLevel) const;
  double Width1(uint32_t zoomLevel) const;
  const std::string& DrawGroup2(uint32_t zoomLevel) const;
  const KxMapColor& Color2(uint32_t zoomLevel) const;
  const std::string& Texture2(uint32_t zoomLevel) const;
  double Width2(uint32_t zoomLevel) const;
  double TrafficShift(uint32_t zoomLevel) const;
  double TrafficWidth(uint32_t zoomLevel) const;
  bool TrafficEnabled(uint32_t zoomLevel) const;
  const std::string& TrafficTexture(uint32_t zoomLevel) const;
  bool TrafficConnected(uint32_t zoomLevel) const;
  double OnLengthFactor(uint32_t zoomLevel) const;
  double OffLengthFactor(uint32_t zoomLevel) const;
  // Read only when Textured holds at some level; 0.0 otherwise.
  double TextureWidth(uint32_t zoomLevel) const;
  double TextureHeight(uint32_t zoomLevel) const;
  double TextureStretchFactor(uint32_t zoomLevel) const;
  bool AnimationEnabled(uint32_t zoomLevel) const;
  bool AnimationTextured(uint32_t zoomLevel) const;
  // Read only when AnimationTextured holds at some level; 0.0 otherwise.
  double AnimationTextureWidth(uint32_t zoomLevel) const;
  double AnimationTextureHeight(uint32_t zoomLevel) const;
  double AnimationTextureStretchFactor(uint32_t zoomLevel) const;
  double AnimatedTrafficWidth(uint32_t zoomLevel) const;

 private:
  template <typename T>
  using List = std::shared_ptr<std::vector<T>>;

  List<bool> m_outlined;
  List<bool> m_textured;
  List<std::string> m_drawGroup1;
  List<KxMapColor> m_color1;
  List<std::string> m_texture1;
  List<double> m_width1;
  List<std::string> m_drawGroup2;
  List<KxMapColor> m_color2;
  List<std::string> m_texture2;
  List<double> m_width2;
  List<double> m_trafficShift;
  List<double> m_trafficWidth;
  List<bool> m_trafficEnabled;
  List<std::string> m_trafficTexture;
  List<bool> m_trafficConnected;
  List<double> m_onLengthFactor;
  List<double> m_offLengthFactor;
  List<double> m_textureWidth;
  List<double> m_textureHeight;
  List<double> m_textureStretchFactor;
  List<bool> m_animationEnabled;
  List<bool> m_animationTextured;
  List<double> m_animationTextureWidth;
  List<double> m_animationTextureHeight;
  List<double> m_animationTextureStretchFactor;
  List<double> m_animatedTrafficWidth;
};
