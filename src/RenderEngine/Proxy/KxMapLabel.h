#pragma once
// One label's data: its style key, its text as code points, the points it is
// anchored to (tile-relative for flat and point labels, one global position
// for billboard labels) and, once asked for, the glyphs of its text. Shared
// by the label builders, never copied; it has no lock, since only the
// builder holding it at a time reads it or changes its glyphs.
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "RenderEngine/Config/KxMapAnnotationTypes.h"
#include "RenderEngine/Proxy/KxMapRoadAnchors.h"
#include "RenderEngine/Text/KxMapGlyphString.h"
#include "foundation/Math/Point.h"

class KxMapGlyphServer;

class KxMapLabel {
 public:
  // The UTF-8 text is decoded into code points.
  KxMapLabel(const std::string& styleKey, const std::string& text,
             const std::deque<Kx::math::Point<3, double> >& points);
  KxMapLabel(const std::string& styleKey, const std::string& text, const Kx::math::Point3<double>& point);
  KxMapLabel(const std::string& styleKey, const std::basic_string<unsigned int>& text,
             const Kx::math::Point3<double>& point);
  virtual ~KxMapLabel() = default;
  KxMapLabel(const KxMapLabel&) = delete;
  KxMapLabel& operator=(const KxMapLabel&) = delete;

  const std::string& StyleKey() const { return m_styleKey; }
  const std::basic_string<unsigned int>& UnicodeString() const { return m_text; }
  const std::deque<Kx::math::Point<3, double> >& Points() const { return m_points; }
  // Empty until a glyph string was built.
  KxMapGlyphString GlyphString() const { return m_glyphString; }
  // The first point; the label must have one.
  Kx::math::Point3d Position() const;

  // Asks the server for the text's glyphs unless a glyph string is held; an
  // empty answer (no atlas slot) is asked again at the next call. Whether a
  // glyph string is held afterwards.
  bool BuildGlyphString(const std::shared_ptr<KxMapGlyphServer>& server, const std::string& fontFace,
                        eKxMapFontStyle style, unsigned int fontSize, unsigned int haloSize);
  // The next BuildGlyphString asks the server again.
  void ClearGlyphString() { m_glyphString.reset(); }
  // A tile's billboard label: the anchors of the road it names.
  void SetRoadAnchors(const KxMapRoadAnchors& anchors) { m_anchors = anchors; }
  const std::optional<KxMapRoadAnchors>& RoadAnchors() const { return m_anchors; }

 private:
  std::string m_styleKey;
  std::basic_string<unsigned int> m_text;
  std::deque<Kx::math::Point<3, double> > m_points;
  KxMapGlyphString m_glyphString;
  std::optional<KxMapRoadAnchors> m_anchors;
};
