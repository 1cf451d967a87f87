/*
 * Turns a text into glyph quads and places the block on the screen. SetText only stores the text
 * and marks it changed, Build lays it out, and GetTextVBO moves the finished vertices into a
 * buffer for drawing. The mutex covers those three steps and the width; the style fields are set
 * in the constructor alone and are read without it.
 */
#include "RenderEngine/Overlays/KxMapScreenText.h"

#include <algorithm>

#include "RenderEngine/Camera/KxMapCamera.h"
#include "RenderEngine/Config/KxMapStyleParamsUtil.h"
#include "RenderEngine/Config/KxMapViewConfReader.h"
#include "RenderEngine/Text/KxMapGlyphServer.h"
#include "RenderEngine/Text/KxUnicode.h"
#include "foundation/Log.h"

using Kx::math::Matrix;
using Kx::math::Vec3;
using namespace KxMapOverlayText;

static Kx::Foundation::Topic s_topic("KxMapScreenText");

namespace {

const float kLineSpacing = 1.1f;
// The block is laid out as if it were this share of the screen wide.
const float kBlockShare = 0.95f;

unsigned ReadUnsigned(const KxMapViewConfReader& reader, const char* key) {
  return KxMapStyleParamsUtil::TruncateToUnsigned(reader.Once<double>(key));
}

}  // namespace

KxMapScreenText::KxMapScreenText(const std::shared_ptr<KxMapConf>& conf,
                                 const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                                 const std::shared_ptr<KxMapGlyphServer>& glyphServer, float dpi)
    : m_glyphServer(glyphServer), m_dpi(dpi), m_renderInterface(renderInterface) {
  const KxMapViewConfReader reader(conf, s_topic);
  m_fontFace = reader.Once<std::string>("scalebar.font_face");
  m_fontSize = ReadUnsigned(reader, "scalebar.font_size");
  m_renderSize = ReadUnsigned(reader, "scalebar.render_size");
  m_textColor = reader.Once<std::string>("scalebar.text_color");
  m_outlineColor = reader.Once<std::string>("scalebar.outline_color");
  m_horizontalAlignment = GetHorizontalAlignment(reader.Once<std::string>("scalebar.horizontal_alignment"));
  m_verticalAlignment = GetVerticalAlignment(reader.Once<std::string>("scalebar.vertical_alignment"));
  m_textAlignment = GetTextAlignment(reader.Once<std::string>("scalebar.text_alignment"));
  m_horizontalMargin = ReadUnsigned(reader, "scalebar.horizontal_margin");
  m_verticalMargin = ReadUnsigned(reader, "scalebar.vertical_margin");
  m_textMargin = static_cast<float>(ReadUnsigned(reader, "scalebar.text_margin"));
  m_textY = static_cast<float>(ReadUnsigned(reader, "scalebar.text_y"));
}

void KxMapScreenText::SetText(const std::string& text) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // An equal text leaves m_changed alone, so setting the same text repeatedly causes no new
  // layout.
  if (text == m_text) return;
  m_text = text;
  m_changed = true;
}

std::string KxMapScreenText::GetText() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_text;
}

void KxMapScreenText::Build(const KxMapCamera&) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // The flag is cleared only after the last line was laid out. When a line's glyphs are missing it
  // stays set, and the next Build starts over from the first line.
  if (m_changed && BuildTextGeom(m_text)) m_changed = false;
}

// Fills a new vector each time instead of reusing the old one, so vertices already handed to a
// vertex buffer are not altered. Expects the caller to hold m_mutex.
bool KxMapScreenText::BuildTextGeom(const std::string& text) {
  // Replaced at once: a text that cannot be built shows what was built of it.
  m_textVertices = std::make_shared<Vertices>();
  // Goes with the vertices just replaced. m_shownGlyphs must stay, because the current vertex
  // buffer still draws with those glyphs.
  m_builtGlyphs.clear();
  float lineY = 0, width = 0;
  bool result = false;
  size_t begin = 0;
  while (begin < text.size()) {
    size_t end = text.find('\n', begin);
    if (end == std::string::npos) end = text.size();
    const KxMapGlyphString glyphs =
        m_glyphServer->GetGlyphString(KxUTF8StringToUnicodeString(text.substr(begin, end - begin)), m_fontFace,
                                      eKxMapFontStyle_Regular, m_fontSize, 4);
    // An earlier line may have set result to true, so it is reset before leaving; otherwise Build
    // would take a partial text for finished.
    if (!glyphs || !KxMapGlyphStringIsLoaded(glyphs)) {
      result = false;
      break;
    }
    const LineExtent line = AppendGlyphQuads(glyphs, m_renderSize, 0.0, lineY, *m_textVertices);
    m_builtGlyphs.push_back(glyphs);
    width = std::max(width, line.width);
    // Bottom alignment stacks the lines upward from the anchor.
    lineY += (m_verticalAlignment == eAlignment_Bottom ? -kLineSpacing : kLineSpacing) * line.height;
    result = true;
    // Steps over the newline. A newline at the end adds no line: for "a\n" begin becomes 2, the
    // text's size, and the loop ends.
    begin = end + 1;
  }
  // After an early exit this covers just the lines built, in step with the waiting vertices.
  m_textWidth = width;
  return result;
}

Vec3<float> KxMapScreenText::CalcScreenOffset(const KxMapCamera& camera) const {
  const float w = camera.GetScreenWidth(), h = camera.GetScreenHeight();
  // Horizontal placement uses this nominal width, not the text's own, so the anchor stays put as
  // the text changes. On a screen 1000 wide with a margin of 10, x is 10 for left, 25 for centre
  // and 40 for right.
  const float blockWidth = kBlockShare * w;
  float x = 0, y = 0;
  switch (m_horizontalAlignment) {
    case eAlignment_Left: x = static_cast<float>(m_horizontalMargin); break;
    case eAlignment_Center: x = (w - blockWidth) / 2; break;
    case eAlignment_Right: x = w - blockWidth - static_cast<float>(m_horizontalMargin); break;
  }
  switch (m_verticalAlignment) {
    case eAlignment_Bottom: y = h - static_cast<float>(m_verticalMargin); break;
    case eAlignment_Center: y = h / 2; break;
    case eAlignment_Top: y = static_cast<float>(m_verticalMargin); break;
  }
  return Vec3<float>(x, y, 0);
}

// Shifts the anchor by the text alignment: a width of 200 and a text margin of 8 give 8 for left,
// 100 for centre and 192 for right. GetTextWidth locks the mutex itself, so the caller must not
// hold it.
Matrix<float> KxMapScreenText::GetTextViewMatrix(const KxMapCamera& camera) const {
  const float width = GetTextWidth();
  float tx = m_textMargin;
  if (m_textAlignment == eAlignment_Center) tx = width / 2;
  if (m_textAlignment == eAlignment_Right) tx = width - m_textMargin;
  const Vec3<float> anchor = CalcScreenOffset(camera);
  return camera.GetAnnotation2DMatrix() * Matrix<float>(Vec3<float>(anchor[0] + tx, anchor[1] - m_textY, anchor[2]));
}

// The returned reference is used after the lock is released. That works because m_textVBO is
// replaced only here, on the rendering thread.
const std::shared_ptr<KxMapScreenText::VBO>& KxMapScreenText::GetTextVBO() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_textVertices) {
    m_textVBO = std::make_shared<VBO>(m_renderInterface, m_textVertices);
    m_textVertices.reset();
    // The previous strings are released only now, after the buffer that used them has been
    // replaced.
    m_shownGlyphs = std::move(m_builtGlyphs);
    m_builtGlyphs.clear();
  }
  return m_textVBO;
}

float KxMapScreenText::GetTextWidth() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_textWidth;
}

std::shared_ptr<KxMapTexture> KxMapScreenText::GetTextTexture() const { return m_glyphServer->GetTexture(); }

std::shared_ptr<KxMapTexture> KxMapScreenText::GetTextHaloTexture() const { return m_glyphServer->GetHaloTexture(); }

int KxMapScreenText::GetHorizontalAlignment(const std::string& keyword) {
  return ParseAlignment(keyword, eAxis_Horizontal, s_topic, "KxMapScreenText");
}

int KxMapScreenText::GetVerticalAlignment(const std::string& keyword) {
  return ParseAlignment(keyword, eAxis_Vertical, s_topic, "KxMapScreenText");
}

int KxMapScreenText::GetTextAlignment(const std::string& keyword) {
  return ParseAlignment(keyword, eAxis_Text, s_topic, "KxMapScreenText");
}
