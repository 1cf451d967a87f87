/*
 * Loads an edge's style lists from the view configuration once, in the constructor, then answers
 * per-level queries from them. One reader fills each list member from its key suffix, and the
 * texture sizes are fetched only if a flag list read earlier calls for them. Nothing here changes
 * the lists afterwards. The accessors share one path: the requested level, the object's own level
 * and one list go to KxMapStyleParamsUtil::Entry, which picks the entry.
 */
#include "RenderEngine/Config/KxMapEdgeParams.h"

#include "RenderEngine/Config/KxMapStyleParamsUtil.h"

KxMapEdgeParams::KxMapEdgeParams(const std::shared_ptr<KxMapConf>& configuration, const std::string& key,
                                 unsigned zoomLevel)
    : KxMapStyleParams(configuration, key, zoomLevel) {
  KxMapStyleParamsUtil reader(configuration, key, zoomLevel);
  reader.GetValue(".outlined", m_outlined);
  reader.GetValue(".textured", m_textured);
  reader.GetValue(".draw_group1", m_drawGroup1);
  reader.GetValue(".color1", m_color1);
  reader.GetValue(".width1", m_width1);
  reader.GetValue(".texture1", m_texture1);
  reader.GetValue(".traffic_shift", m_trafficShift);
  reader.GetValue(".traffic_width", m_trafficWidth);
  reader.GetValue(".traffic_enabled", m_trafficEnabled);
  reader.GetValue(".traffic_texture", m_trafficTexture);
  reader.GetValue(".traffic_connected", m_trafficConnected);
  reader.GetValue(".draw_group2", m_drawGroup2);
  reader.GetValue(".color2", m_color2);
  reader.GetValue(".width2", m_width2);
  reader.GetValue(".texture2", m_texture2);
  reader.GetValue(".on_length_factor", m_onLengthFactor);
  reader.GetValue(".off_length_factor", m_offLengthFactor);
  // The test covers the whole list because one object answers for several zoom levels: if only
  // level 14 is textured, the sizes are still loaded. m_textured has to be read before this point.
  // With no textured level the three pointers stay null, and Entry receives them that way.
  if (KxMapStyleParamsUtil::AnyTrue(m_textured)) {
    reader.GetValue(".texture_width", m_textureWidth);
    reader.GetValue(".texture_height", m_textureHeight);
    reader.GetValue(".texture_stretchfactor", m_textureStretchFactor);
  }
  reader.GetValue(".enable_animation", m_animationEnabled);
  reader.GetValue(".animation_textured", m_animationTextured);
  // This flag is independent of `.textured`. It also gates the animated traffic width, which
  // therefore reads 0.0 without a textured animation, even where animation is enabled.
  if (KxMapStyleParamsUtil::AnyTrue(m_animationTextured)) {
    reader.GetValue(".animation_texture_width", m_animationTextureWidth);
    reader.GetValue(".animation_texture_height", m_animationTextureHeight);
    reader.GetValue(".animation_texture_stretchfactor", m_animationTextureStretchFactor);
    reader.GetValue(".animation_traffic_width", m_animatedTrafficWidth);
  }
}

// The own level travels along as the fallback: for an object at level 12, Width1(0xFFFFFFFF)
// yields entry 12.
#define KX_EDGE_ACCESSOR(Result, Name, list) \
  Result KxMapEdgeParams::Name(uint32_t zoomLevel) const { \
    return KxMapStyleParamsUtil::Entry(zoomLevel, GetZoomLevel(), list); \
  }

// Flags return by value, since a std::vector<bool> holds no bool objects to refer to; strings and
// colours return references into the shared list.
KX_EDGE_ACCESSOR(bool, Outlined, m_outlined)
KX_EDGE_ACCESSOR(bool, Textured, m_textured)
KX_EDGE_ACCESSOR(const std::string&, DrawGroup1, m_drawGroup1)
KX_EDGE_ACCESSOR(const KxMapColor&, Color1, m_color1)
KX_EDGE_ACCESSOR(const std::string&, Texture1, m_texture1)
KX_EDGE_ACCESSOR(double, Width1, m_width1)
KX_EDGE_ACCESSOR(const std::string&, DrawGroup2, m_drawGroup2)
KX_EDGE_ACCESSOR(const KxMapColor&, Color2, m_color2)
KX_EDGE_ACCESSOR(const std::string&, Texture2, m_texture2)
KX_EDGE_ACCESSOR(double, Width2, m_width2)
KX_EDGE_ACCESSOR(double, TrafficShift, m_trafficShift)
KX_EDGE_ACCESSOR(double, TrafficWidth, m_trafficWidth)
KX_EDGE_ACCESSOR(bool, TrafficEnabled, m_trafficEnabled)
KX_EDGE_ACCESSOR(const std::string&, TrafficTexture, m_trafficTexture)
KX_EDGE_ACCESSOR(bool, TrafficConnected, m_trafficConnected)
KX_EDGE_ACCESSOR(double, OnLengthFactor, m_onLengthFactor)
KX_EDGE_ACCESSOR(double, OffLengthFactor, m_offLengthFactor)
KX_EDGE_ACCESSOR(double, TextureWidth, m_textureWidth)
KX_EDGE_ACCESSOR(double, TextureHeight, m_textureHeight)
KX_EDGE_ACCESSOR(double, TextureStretchFactor, m_textureStretchFactor)
KX_EDGE_ACCESSOR(bool, AnimationEnabled, m_animationEnabled)
KX_EDGE_ACCESSOR(bool, AnimationTextured, m_animationTextured)
KX_EDGE_ACCESSOR(double, AnimationTextureWidth, m_animationTextureWidth)
KX_EDGE_ACCESSOR(double, AnimationTextureHeight, m_animationTextureHeight)
KX_EDGE_ACCESSOR(double, AnimationTextureStretchFactor, m_animationTextureStretchFactor)
KX_EDGE_ACCESSOR(double, AnimatedTrafficWidth, m_animatedTrafficWidth)

#undef KX_EDGE_ACCESSOR
