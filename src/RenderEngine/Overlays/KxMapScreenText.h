#pragma once
// Lines of text drawn over one view in screen space, such as the debug
// information, styled with the scale bar's settings ("scalebar." keys, read
// once at construction): regular style, no extra spacing, lines 1.1 times
// their tallest glyph apart, stacked downward from the anchor or, with
// bottom alignment, upward from it.
//
// SetText and the accessors run on the rendering thread, Build on the
// thread that calls the canvas's Build. The mutex makes SetText, Build and
// the hand-over of vertices to the vertex buffer exclusive and guards the
// text width the placement reads.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "RenderEngine/Builders/KxMapVBO.h"
#include "RenderEngine/Config/KxMapColor.h"
#include "RenderEngine/Overlays/KxMapOverlayText.h"
#include "RenderEngine/Text/KxMapGlyphString.h"
#include "foundation/Math/Matrix.h"
#include "foundation/Math/Vec.h"

class KxMapCamera;
class KxMapConf;
class KxMapGlyphServer;
class KxMapTexture;

class KxMapScreenText {
 public:
  using Vertex = KxMapOverlayText::Vertex;
  using VBO = KxMapVBO<Vertex>;

  KxMapScreenText(const std::shared_ptr<KxMapConf>& conf,
                  const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                  const std::shared_ptr<KxMapGlyphServer>& glyphServer, float dpi);
  KxMapScreenText(const KxMapScreenText&) = delete;
  KxMapScreenText& operator=(const KxMapScreenText&) = delete;

  // UTF-8, lines separated by "\n". A new text is built by the next Builds
  // until its glyphs are in the atlas; the empty text shows nothing.
  void SetText(const std::string& text);
  std::string GetText() const;
  // Build thread: rebuilds the geometry of a changed text. The camera is not
  // needed: the layout is in pixels.
  void Build(const KxMapCamera& camera);

  // The anchor of the block on the screen (pixels, y down).
  Kx::math::Vec3<float> CalcScreenOffset(const KxMapCamera& camera) const;
  Kx::math::Matrix<float> GetTextViewMatrix(const KxMapCamera& camera) const;
  // Rendering thread: the buffer of the latest geometry, made from waiting
  // vertices first; empty before any.
  const std::shared_ptr<VBO>& GetTextVBO();
  // The width of the widest line built last.
  float GetTextWidth() const;

  std::shared_ptr<KxMapTexture> GetTextTexture() const;
  std::shared_ptr<KxMapTexture> GetTextHaloTexture() const;
  KxMapColor GetForegroundColor() const { return KxMapColor(m_textColor); }
  KxMapColor GetHaloColor() const { return KxMapColor(m_outlineColor); }

  static int GetHorizontalAlignment(const std::string& keyword);
  static int GetVerticalAlignment(const std::string& keyword);
  static int GetTextAlignment(const std::string& keyword);

 private:
  // Under the mutex. The geometry of every line; false when some line's
  // glyphs are not in the atlas yet (the lines before it stay built) or the
  // text has no line.
  bool BuildTextGeom(const std::string& text);

  const std::shared_ptr<KxMapGlyphServer> m_glyphServer;
  std::string m_text;
  // The glyph strings of the lines built into the waiting vertices, and of
  // those in the vertex buffer: held while their geometry samples the
  // atlas, so that no cell of theirs goes to another character meanwhile.
  std::vector<KxMapGlyphString> m_builtGlyphs;
  std::vector<KxMapGlyphString> m_shownGlyphs;
  std::string m_fontFace;
  unsigned m_fontSize;
  unsigned m_renderSize;
  std::string m_textColor;
  std::string m_outlineColor;
  int m_horizontalAlignment;
  int m_verticalAlignment;
  int m_textAlignment;
  unsigned m_horizontalMargin;
  unsigned m_verticalMargin;
  float m_textMargin;
  float m_textY;
  float m_textWidth = 0;
  std::shared_ptr<std::vector<Vertex>> m_textVertices;
  std::shared_ptr<VBO> m_textVBO;
  const float m_dpi;  // the canvas's display density; the layout is in pixels
  bool m_changed = false;
  mutable std::mutex m_mutex;
  const std::shared_ptr<Kx::Graphics::RenderInterface> m_renderInterface;
};
