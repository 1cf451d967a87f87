/*
 * Holds a label's decoded text and points, and fetches its glyph string on demand.
 * BuildGlyphString keeps the first non-empty answer until ClearGlyphString drops it.
 */
#include "RenderEngine/Proxy/KxMapLabel.h"

#include <cassert>

#include "RenderEngine/Text/KxMapGlyphServer.h"
#include "RenderEngine/Text/KxUnicode.h"

KxMapLabel::KxMapLabel(const std::string& styleKey, const std::string& text,
                       const std::deque<Kx::math::Point<3, double> >& points)
    : m_styleKey(styleKey), m_text(KxUTF8StringToUnicodeString(text)), m_points(points) {}

KxMapLabel::KxMapLabel(const std::string& styleKey, const std::string& text, const Kx::math::Point3<double>& point)
    : m_styleKey(styleKey), m_text(KxUTF8StringToUnicodeString(text)), m_points{point} {}

KxMapLabel::KxMapLabel(const std::string& styleKey, const std::basic_string<unsigned int>& text,
                       const Kx::math::Point3<double>& point)
    : m_styleKey(styleKey), m_text(text), m_points{point} {}

Kx::math::Point3d KxMapLabel::Position() const {
  // The single-point constructors guarantee a point, but the deque constructor accepts an empty
  // one.
  assert(m_points.size() >= 1 && "m_points.size() >= 1");
  return m_points.front();
}

bool KxMapLabel::BuildGlyphString(const std::shared_ptr<KxMapGlyphServer>& server, const std::string& fontFace,
                                  eKxMapFontStyle style, unsigned int fontSize, unsigned int haloSize) {
  assert(server && "server");
  // A held string is kept whatever font, style or sizes are passed, so a change of these takes
  // effect only after ClearGlyphString.
  if (!m_glyphString) m_glyphString = server->GetGlyphString(m_text, fontFace, style, fontSize, haloSize);
  return m_glyphString != nullptr;
}
