/*
 * Reads an area's fill colour for one zoom level and its texture settings as lists, from which the
 * accessors later pick an entry by the level asked for and the object's own.
 */
#include "RenderEngine/Config/KxMapPolygonParams.h"

#include "RenderEngine/Config/KxMapColor.h"
#include "RenderEngine/Config/KxMapStyleParamsUtil.h"

KxMapPolygonParams::KxMapPolygonParams(const std::shared_ptr<KxMapConf>& configuration, const std::string& key,
                                       unsigned zoomLevel)
    : KxMapStyleParams(configuration, key, zoomLevel) {
  KxMapStyleParamsUtil reader(configuration, key, zoomLevel);
  KxMapColor color(m_red, m_green, m_blue, m_alpha);
  // For key "area.park" at level 12 the search tries area.park.color, area.park.color.12,
  // area.default.color and area.default.color.12; if none exists, or the first found is empty, the
  // grey seeded above stays.
  reader.GetValue(".color", color);
  SetColor(color.r, color.g, color.b, color.a);
  reader.GetValue(".textured", m_textured);
  // One true entry, as in [false, true], is enough to read the texture settings; otherwise their
  // lists stay null.
  if (KxMapStyleParamsUtil::AnyTrue(m_textured)) {
    reader.GetValue(".texture1", m_texture);
    // A number missing under both keys becomes a one-entry list of 0.0.
    reader.GetValue(".texture_width", m_textureWidth);
    reader.GetValue(".texture_height", m_textureHeight);
    reader.GetValue(".texture_stretchfactor", m_textureStretchFactor);
  }
}

void KxMapPolygonParams::SetColor(unsigned char red, unsigned char green, unsigned char blue, unsigned char alpha) {
  m_red = red;
  m_green = green;
  m_blue = blue;
  m_alpha = alpha;
}

bool KxMapPolygonParams::Textured(uint32_t zoomLevel) const {
  return KxMapStyleParamsUtil::Entry(zoomLevel, GetZoomLevel(), m_textured);
}

const std::string& KxMapPolygonParams::Texture1(uint32_t zoomLevel) const {
  return KxMapStyleParamsUtil::Entry(zoomLevel, GetZoomLevel(), m_texture);
}

double KxMapPolygonParams::TextureWidth(uint32_t zoomLevel) const {
  return KxMapStyleParamsUtil::Entry(zoomLevel, GetZoomLevel(), m_textureWidth);
}

double KxMapPolygonParams::TextureHeight(uint32_t zoomLevel) const {
  return KxMapStyleParamsUtil::Entry(zoomLevel, GetZoomLevel(), m_textureHeight);
}

double KxMapPolygonParams::TextureStretchFactor(uint32_t zoomLevel) const {
  return KxMapStyleParamsUtil::Entry(zoomLevel, GetZoomLevel(), m_textureStretchFactor);
}
