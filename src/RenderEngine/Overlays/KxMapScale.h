#pragma once
// The scale bar of one view: a bar whose length stands for a round ground
// distance (1, 2 or 5 times a power of ten) and its label, such as "200 m"
// or "1 mi", placed at a screen corner or edge.
//
// The canvas calls Build on the thread that calls its own Build; the scale
// renderer reads the geometry, textures, colours and matrices on the
// rendering thread. Build lays new geometry out as CPU vertices, and
// GetTextVBO/GetBarVBO take them over into vertex buffers under the mutex,
// which also guards every measure that both threads read.
//
// Settings are live ("scalebar." keys and "map.english_units"): a later
// in-place change is used from the next Build on. The alignment keywords are
// read again whenever a new label is built.
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "RenderEngine/Builders/KxMapVBO.h"
#include "RenderEngine/Config/KxMapColor.h"
#include "RenderEngine/Config/KxMapConfHandle.h"
#include "RenderEngine/Overlays/KxMapOverlayText.h"
#include "RenderEngine/Text/KxMapGlyphRequest.h"
#include "RenderEngine/Text/KxMapGlyphString.h"
#include "foundation/Math/Matrix.h"
#include "foundation/Math/Vec.h"

class KxMapCamera;
class KxMapConf;
class KxMapGlyphServer;
class KxMapTexture;

class KxMapScale {
 public:
  using Vertex = KxMapOverlayText::Vertex;
  using VBO = KxMapVBO<Vertex>;
  using Vertices = KxMapOverlayText::Vertices;

  struct Bar {
    std::string label;
    float width;  // pixels
  };

  KxMapScale(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
             const std::shared_ptr<KxMapConf>& conf, const KxMapConfHandle<bool>& englishUnits,
             const std::shared_ptr<KxMapGlyphServer>& glyphServer, float dpi,
             const std::shared_ptr<KxMapTexture>& barTexture, const std::shared_ptr<KxMapTexture>& barHaloTexture);
  KxMapScale(const KxMapScale&) = delete;
  KxMapScale& operator=(const KxMapScale&) = delete;

  // Build thread: brings label and bar up to date with the ground distance
  // across the camera's screen width.
  void Build(const KxMapCamera& camera);
  // The same for `metres` across a screen `screenWidth` pixels wide. A
  // distance or width that gives no finite length above 0 per pixel is
  // skipped: label and bar stay as they are.
  void Build(double metres, float screenWidth);

  // The label and the bar's length for `distance` metres across `maxWidth`
  // pixels, in feet and miles or metres and kilometres.
  static Bar CalcBar(float distance, float maxWidth, bool english);
  // The 1-2-5 rounding: for x of 1 or more the largest 1, 2 or 5 times a
  // power of ten that does not exceed x, except that exactly twice and
  // exactly five times a power of ten round down to the step below.
  static float Round(float x);

  // Lays the label out once its glyphs are in the atlas; false until then.
  bool BuildTextGeom(const std::string& label);
  // The bar as a strip of eight vertices: end caps `height` wide centred on
  // x = 0 and x = width, reaching from 1.5 heights above the anchor line to
  // half a height below it.
  void BuildBarGeom(float width, float height);

  // The left end of the bar line on the screen (pixels, y down).
  Kx::math::Vec3<float> CalcScreenOffset(const KxMapCamera& camera) const;
  Kx::math::Matrix<float> GetBarViewMatrix(const KxMapCamera& camera) const;
  Kx::math::Matrix<float> GetTextViewMatrix(const KxMapCamera& camera) const;

  // Rendering thread: the buffer of the latest geometry, made from waiting
  // vertices first; empty before any.
  const std::shared_ptr<VBO>& GetTextVBO();
  const std::shared_ptr<VBO>& GetBarVBO();

  std::shared_ptr<KxMapTexture> GetTextTexture() const;
  std::shared_ptr<KxMapTexture> GetTextHaloTexture() const;
  const std::shared_ptr<KxMapTexture>& GetBarTexture() const { return m_barTexture; }
  const std::shared_ptr<KxMapTexture>& GetBarHaloTexture() const { return m_barHaloTexture; }
  // "scalebar.text_color"; opaque black when the view has no such text.
  KxMapColor GetForegroundColor() const;
  // "scalebar.outline_color"; opaque white when the view has no such text.
  KxMapColor GetHaloColor() const;

  // The last Build wanted a new label whose glyphs are not in the atlas
  // yet: the label and the bar's place will change. Any thread.
  bool LabelWaiting() const { return m_labelWaiting.load(std::memory_order_acquire); }
  // Of a waiting label: the atlas had no cell for some glyph at the last
  // Build. Any thread.
  bool LabelRefused() const { return m_labelRefused.load(std::memory_order_acquire); }

  // The label shown, its width and the bar's width in pixels.
  std::string GetLabel() const;
  float GetLabelWidth() const;
  float GetBarWidth() const;

  static int GetHorizontalAlignment(const std::string& keyword);
  static int GetVerticalAlignment(const std::string& keyword);
  static int GetTextAlignment(const std::string& keyword);

 private:
  // What the placement needs, read together under the mutex.
  struct Measures {
    float barWidth;
    float labelWidth;
    float labelHeight;
    int horizontalAlignment;
    int verticalAlignment;
    int textAlignment;
  };
  Measures GetMeasures() const;
  // The label's glyph string at the font size, requested for a new text.
  void RequestGlyphs(const std::string& label);
  // The label's glyph quads and their width once its glyphs are in the
  // atlas; empty until then. Build thread.
  std::shared_ptr<Vertices> LayOutLabel(const std::string& label, float& width);
  static std::shared_ptr<Vertices> BarVertices(float width, float height);
  // The render size plus "scalebar.text_y".
  float LabelHeight() const;

  const std::shared_ptr<KxMapGlyphServer> m_glyphServer;
  // Written by Build under the mutex.
  std::string m_labelText;
  KxMapGlyphString m_labelGlyphs;
  // Build thread only.
  std::string m_pendingText;
  KxMapGlyphString m_pendingGlyphs;
  // What the pending text asked of the atlas when it was refused; none
  // while it is not.
  std::optional<KxMapGlyphRequest> m_refusedRequest;

  KxMapConfHandle<std::string> m_fontFace;
  KxMapConfHandle<bool> m_fontBold;
  KxMapConfHandle<bool> m_fontItalic;
  KxMapConfHandle<double> m_fontSize;
  KxMapConfHandle<double> m_renderSize;
  KxMapConfHandle<std::string> m_textColor;     // empty when the view lacks it
  KxMapConfHandle<std::string> m_outlineColor;  // empty when the view lacks it
  KxMapConfHandle<std::string> m_horizontalAlignmentKey;
  KxMapConfHandle<std::string> m_verticalAlignmentKey;
  KxMapConfHandle<std::string> m_textAlignmentKey;
  KxMapConfHandle<double> m_horizontalMargin;
  KxMapConfHandle<double> m_verticalMargin;
  KxMapConfHandle<double> m_textMargin;
  KxMapConfHandle<double> m_textY;
  KxMapConfHandle<double> m_barWidthMaximum;
  KxMapConfHandle<double> m_barHeight;
  KxMapConfHandle<bool> m_englishUnits;
  KxMapConfHandle<double> m_textOverallSpace;

  // Build thread only: what the label and bar shown were last made or kept
  // for. Any other zoom, width or unit is measured again.
  struct Settled {
    double metres;
    float screenWidth;
    float maxWidth;
    bool english;
    bool operator==(const Settled& o) const {
      return metres == o.metres && screenWidth == o.screenWidth && maxWidth == o.maxWidth && english == o.english;
    }
  };
  std::optional<Settled> m_settled;
  std::atomic<bool> m_labelWaiting{false};
  std::atomic<bool> m_labelRefused{false};

  mutable std::mutex m_mutex;
  int m_horizontalAlignment = KxMapOverlayText::eAlignment_Center;
  int m_verticalAlignment = KxMapOverlayText::eAlignment_Center;
  int m_textAlignment = KxMapOverlayText::eAlignment_Center;
  float m_barWidth = 0;
  float m_labelWidth = 0;
  float m_labelHeight = 0;
  std::shared_ptr<std::vector<Vertex>> m_textVertices;
  std::shared_ptr<std::vector<Vertex>> m_barVertices;
  std::shared_ptr<VBO> m_textVBO;
  std::shared_ptr<VBO> m_barVBO;

  const float m_dpi;  // kept for the renderers; the layout is in pixels
  const std::shared_ptr<KxMapTexture> m_barTexture;
  const std::shared_ptr<KxMapTexture> m_barHaloTexture;
  const std::shared_ptr<Kx::Graphics::RenderInterface> m_renderInterface;
};
