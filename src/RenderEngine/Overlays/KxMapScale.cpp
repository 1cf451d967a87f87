/*
 * Turns the ground distance across the screen into a scale bar of a round length with its label,
 * and places both on the screen. Build works out label and width and lays out vertices; GetTextVBO
 * and GetBarVBO turn the latest vertices into buffers when drawing asks for them, and the view
 * matrices position them from the measures Build stored. What both sides share is guarded by
 * m_mutex. The pending glyph request and the settled inputs are used without it, so calls of Build
 * must not overlap.
 */
#include "RenderEngine/Overlays/KxMapScale.h"

#include <cmath>
#include <iomanip>
#include <sstream>

#include "RenderEngine/Builders/KxMapVertexWriters.h"
#include "RenderEngine/Camera/KxMapCamera.h"
#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapStyleParamsUtil.h"
#include "RenderEngine/Config/KxMapViewConfReader.h"
#include "RenderEngine/Text/KxMapGlyphServer.h"
#include "RenderEngine/Text/KxUnicode.h"
#include "foundation/Log.h"
#include "foundation/Math/Saturate.h"

using Kx::math::Matrix;
using Kx::math::Point2d;
using Kx::math::Point3d;
using Kx::math::saturatingFloat;
using Kx::math::Vec3;
using namespace KxMapOverlayText;

static Kx::Foundation::Topic s_topic("KxMapScale (Scale Bar)");

namespace {

const float kFeetPerMetre = 3.28084f;
const float kFeetPerMile = 5280.0f;

unsigned ToUnsigned(const KxMapConfHandle<double>& handle) {
  return KxMapStyleParamsUtil::TruncateToUnsigned(handle.Get());
}

// Converting a double beyond float's range directly is undefined in C++, so configured values go
// through the saturating conversion.
float ToFloat(const KxMapConfHandle<double>& handle) { return saturatingFloat(handle.Get()); }

}  // namespace

KxMapScale::KxMapScale(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                       const std::shared_ptr<KxMapConf>& conf, const KxMapConfHandle<bool>& englishUnits,
                       const std::shared_ptr<KxMapGlyphServer>& glyphServer, float dpi,
                       const std::shared_ptr<KxMapTexture>& barTexture,
                       const std::shared_ptr<KxMapTexture>& barHaloTexture)
    : m_glyphServer(glyphServer),
      m_dpi(dpi),
      m_barTexture(barTexture),
      m_barHaloTexture(barHaloTexture),
      m_renderInterface(renderInterface) {
  const KxMapViewConfReader reader(conf, s_topic);
  m_fontFace = reader.Live<std::string>("scalebar.font_face");
  m_fontBold = reader.Live<bool>("scalebar.font_bold");
  m_fontItalic = reader.Live<bool>("scalebar.font_italic");
  m_fontSize = reader.Live<double>("scalebar.font_size");
  m_renderSize = reader.Live<double>("scalebar.render_size");
  // Colours have fallbacks of their own (GetForegroundColor, GetHaloColor).
  if (conf) {
    // Without a conf these handles stay unset, which the colour getters test before reading them.
    m_textColor = conf->GetParam<std::string>("scalebar.text_color");
    m_outlineColor = conf->GetParam<std::string>("scalebar.outline_color");
  }
  m_horizontalAlignmentKey = reader.Live<std::string>("scalebar.horizontal_alignment");
  m_verticalAlignmentKey = reader.Live<std::string>("scalebar.vertical_alignment");
  m_textAlignmentKey = reader.Live<std::string>("scalebar.text_alignment");
  m_horizontalMargin = reader.Live<double>("scalebar.horizontal_margin");
  m_verticalMargin = reader.Live<double>("scalebar.vertical_margin");
  m_textMargin = reader.Live<double>("scalebar.text_margin");
  m_textY = reader.Live<double>("scalebar.text_y");
  m_barWidthMaximum = reader.Live<double>("scalebar.bar_width_maximum");
  m_barHeight = reader.Live<double>("scalebar.bar_height");
  // A handle given by the caller wins over the configured one. Build reads it at each call, so a
  // switch of units shows without a new object.
  m_englishUnits = englishUnits ? englishUnits : reader.Live<bool>("map.english_units");
  m_textOverallSpace = reader.Live<double>("scalebar.text_overall_space");
}

void KxMapScale::Build(const KxMapCamera& camera) {
  Build(camera.GetMetersHorizontal(), camera.GetScreenSize()[0]);
}

// Takes the metres across the whole screen width. For example, 1000 m on 800 pixels with a maximum
// of 200 give a distance of 250 m, which becomes the label "200 m" and a bar 160 wide.
void KxMapScale::Build(double metres, float screenWidth) {
  const float maxWidth = ToFloat(m_barWidthMaximum);
  const bool english = m_englishUnits.Get();
  // What label and bar follow from: the bar shown was made for these,
  // whichever label it went with.
  const Settled inputs{metres, screenWidth, maxWidth, english};
  // m_settled is set only once label and bar are both in place, so a label still waiting for
  // glyphs is tried again at each call with the same inputs. Anything new that CalcBar depends on
  // has to join Settled too, or its changes would stop here.
  if (inputs == m_settled) return;
  // The metres that a bar of the maximum width would cover. A screen width of 0 gives infinity or
  // NaN here, and the test below turns both away; its negated comparison is what catches NaN.
  const float distance = saturatingFloat(metres) * maxWidth / screenWidth;
  // No scale for a degenerate camera: the rounding has no power of ten for
  // such a distance.
  if (!(distance > 0) || !std::isfinite(distance)) return;
  const Bar bar = CalcBar(distance, maxWidth, english);

  // Without a glyph atlas there is no text to wait for: the bar alone.
  if (bar.label == GetLabel() || !m_glyphServer || !m_glyphServer->GetBucket()) {
    // No label is being waited for on this path, so both flags drop, even if an earlier Build had
    // asked for another label that the zoom has since left.
    m_labelWaiting.store(false, std::memory_order_release);
    m_labelRefused.store(false, std::memory_order_release);
    // Exactly its length, however little it moved: a bar left within some
    // pixels of it would draw the still map by the way there. (Its eight
    // vertices cost nothing to make again in a zoom's frames.)
    if (bar.width != GetBarWidth()) BuildBarGeom(bar.width, ToFloat(m_barHeight));
    m_settled = inputs;
    return;
  }
  // A new label and its bar change together: the pair shown stays until the
  // label's glyphs are in the atlas. Glyphs refused a cell are asked for
  // again once more cells are free.
  float labelWidth = 0;
  const std::shared_ptr<Vertices> text = LayOutLabel(bar.label, labelWidth);
  m_labelWaiting.store(!text, std::memory_order_release);
  // Refused means that the request gave no glyph string at all; a string that exists but is not
  // loaded yet counts as waiting only.
  m_labelRefused.store(!text && !m_pendingGlyphs, std::memory_order_release);
  if (!text) return;
  m_settled = inputs;
  // The label now shown takes over the glyph string. With the pending text cleared, a later return
  // to this label counts as a new request.
  const KxMapGlyphString glyphs = std::move(m_pendingGlyphs);
  m_pendingText.clear();
  const int horizontal = GetHorizontalAlignment(m_horizontalAlignmentKey.Get());
  const int vertical = GetVerticalAlignment(m_verticalAlignmentKey.Get());
  const int alignment = GetTextAlignment(m_textAlignmentKey.Get());
  const std::shared_ptr<Vertices> barVertices = BarVertices(bar.width, ToFloat(m_barHeight));
  // Everything is published under one lock, so GetMeasures cannot pair the new bar width with the
  // old label width. The alignments and vertices are prepared before it to keep the lock short.
  std::lock_guard<std::mutex> lock(m_mutex);
  m_labelText = bar.label;
  m_labelGlyphs = glyphs;
  m_horizontalAlignment = horizontal;
  m_verticalAlignment = vertical;
  m_textAlignment = alignment;
  // LabelHeight reads only configuration and takes no lock. GetMeasures or GetBarWidth here would
  // lock the same non-recursive mutex twice.
  m_labelHeight = LabelHeight();
  m_textVertices = text;
  m_labelWidth = labelWidth;
  m_barVertices = barVertices;
  m_barWidth = bar.width;
}

KxMapScale::Bar KxMapScale::CalcBar(float distance, float maxWidth, bool english) {
  float value = distance;
  const char* unit;
  if (english) {
    value = distance * kFeetPerMetre;
    unit = " ft";
    if (value >= kFeetPerMile) {
      value /= kFeetPerMile;
      unit = " mi";
    }
  } else {
    unit = " m";
    if (value >= 1000.0f) {
      value /= 1000.0f;
      unit = " km";
    }
  }
  const float rounded = Round(value);
  std::ostringstream label;
  // With a precision of 0 the default float format would print 200 as "2e+02"; fixed keeps the
  // plain digits.
  label << std::fixed << std::setprecision(0) << std::trunc(rounded) << unit;
  // Rounded and value are in the same unit, so their ratio shortens the bar to exactly the
  // labelled distance.
  return {label.str(), maxWidth * rounded / value};
}

// Rounds down to 1, 2 or 5 times a power of ten; x must be above 0 for the logarithm. The limits
// themselves go to the lower step: 200 gives 100, 201 gives 200 and 501 gives 500. For values from
// 1 up the result is at least 0.4 of x, so the bar keeps at least that share of its maximum width.
float KxMapScale::Round(float x) {
  const float a = std::pow(10.0f, static_cast<float>(Kx::math::saturatingIntegerPart<int>(std::log10(x))));
  if (x <= 2 * a) return a;
  if (x <= 5 * a) return 2 * a;
  return 5 * a;
}

void KxMapScale::RequestGlyphs(const std::string& label) {
  m_pendingText = label;
  // Bold adds 1 and italic adds 2, so 3 asks for both.
  const int style = (m_fontBold.Get() ? 1 : 0) + (m_fontItalic.Get() ? 2 : 0);
  const KxMapGlyphRequest request{KxUTF8StringToUnicodeString(label), m_fontFace.Get(),
                                  static_cast<eKxMapFontStyle>(style), ToUnsigned(m_fontSize)};
  m_pendingGlyphs = m_glyphServer->GetGlyphString(request.text, request.face, request.style, request.fontSize, 4);
  // The request is kept only when it gave no string, so that LayOutLabel can ask the atlas whether
  // there is room before repeating it.
  m_refusedRequest.reset();
  if (!m_pendingGlyphs) m_refusedRequest = request;
}

float KxMapScale::LabelHeight() const { return static_cast<float>(ToUnsigned(m_renderSize)) + ToFloat(m_textY); }

// Returns null until the label's glyphs are all loaded, and writes width only on success. It
// changes just the pending request, so the label shown is untouched while this one waits.
std::shared_ptr<KxMapScale::Vertices> KxMapScale::LayOutLabel(const std::string& label, float& width) {
  // A text refused cells is asked for again once the atlas could hold it,
  // not at every Build: without room it is only refused again.
  if (label != m_pendingText ||
      (!m_pendingGlyphs && (!m_refusedRequest || m_glyphServer->CouldHold(*m_refusedRequest))))
    RequestGlyphs(label);
  if (!m_pendingGlyphs || !KxMapGlyphStringIsLoaded(m_pendingGlyphs)) return nullptr;
  auto vertices = std::make_shared<Vertices>();
  width = AppendGlyphQuads(m_pendingGlyphs, ToUnsigned(m_renderSize), m_textOverallSpace.Get(), 0, *vertices).width;
  return vertices;
}

// Lays out the text alone, leaving label text and bar as they are. The label height is stored even
// when the glyphs are not ready; false means that the call has to be repeated.
bool KxMapScale::BuildTextGeom(const std::string& label) {
  const float labelHeight = LabelHeight();
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_labelHeight = labelHeight;
  }
  float width = 0;
  const std::shared_ptr<Vertices> vertices = LayOutLabel(label, width);
  if (!vertices) return false;
  std::lock_guard<std::mutex> lock(m_mutex);
  m_textVertices = vertices;
  m_labelWidth = width;
  return true;
}

// Eight vertices in four columns, from left to right. A width of 160 and a height of 8 put the
// columns at -4, 4, 156 and 164 and the rows at -12 and 4, so the caps reach half a height past
// either end of the measured length.
std::shared_ptr<KxMapScale::Vertices> KxMapScale::BarVertices(float width, float height) {
  auto vertices = std::make_shared<Vertices>();
  const double a = width, h = height;
  const double top = -1.5 * h, bottom = 0.5 * h;
  // Left cap, the stretched middle column, right cap mirroring the left.
  const double xs[] = {-h / 2, h / 2, a - h / 2, a + h / 2};
  const double us[] = {0, 0.5, 0.5, 0};
  for (int i = 0; i < 4; ++i) {
    // Top and bottom alternate, so each column and the next form one quad of a strip; another
    // order would break the strip.
    addVertex(*vertices, Point3d(xs[i], top, 0), Point2d(us[i], 1));
    addVertex(*vertices, Point3d(xs[i], bottom, 0), Point2d(us[i], 0));
  }
  return vertices;
}

void KxMapScale::BuildBarGeom(float width, float height) {
  const std::shared_ptr<Vertices> vertices = BarVertices(width, height);
  std::lock_guard<std::mutex> lock(m_mutex);
  m_barVertices = vertices;
  m_barWidth = width;
}

KxMapScale::Measures KxMapScale::GetMeasures() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return {m_barWidth, m_labelWidth, m_labelHeight, m_horizontalAlignment, m_verticalAlignment, m_textAlignment};
}

// Gives the left end of the bar, with y growing downwards. Right-aligned on a screen 800 wide, a
// bar of 160 with a margin of 10 starts at 630.
Vec3<float> KxMapScale::CalcScreenOffset(const KxMapCamera& camera) const {
  const Measures m = GetMeasures();
  const float w = camera.GetScreenWidth(), h = camera.GetScreenHeight();
  const float horizontalMargin = ToFloat(m_horizontalMargin), verticalMargin = ToFloat(m_verticalMargin);
  float x = 0, y = 0;
  switch (m.horizontalAlignment) {
    case eAlignment_Left: x = horizontalMargin; break;
    case eAlignment_Center: x = (w - m.barWidth) / 2; break;
    case eAlignment_Right: x = w - m.barWidth - horizontalMargin; break;
  }
  switch (m.verticalAlignment) {
    case eAlignment_Bottom: y = h - verticalMargin; break;
    case eAlignment_Center: y = (h - m.labelHeight) / 2; break;
    // The label stands above the bar, so its height is added to keep it below the top margin.
    case eAlignment_Top: y = verticalMargin + m.labelHeight; break;
  }
  return Vec3<float>(x, y, 0);
}

Matrix<float> KxMapScale::GetBarViewMatrix(const KxMapCamera& camera) const {
  return camera.GetAnnotation2DMatrix() * Matrix<float>(CalcScreenOffset(camera));
}

// The text starts from the bar's anchor, is shifted along the bar by its own alignment and raised
// by the configured text_y. Centred, a label of 60 on a bar of 160 starts at 50; one of 200 starts
// at -20 and overhangs both ends equally.
Matrix<float> KxMapScale::GetTextViewMatrix(const KxMapCamera& camera) const {
  const Measures m = GetMeasures();
  const float textMargin = ToFloat(m_textMargin);
  float tx = 0;
  switch (m.textAlignment) {
    case eAlignment_Left: tx = textMargin; break;
    case eAlignment_Center: tx = (m.barWidth - m.labelWidth) / 2; break;
    case eAlignment_Right: tx = m.barWidth - m.labelWidth - textMargin; break;
  }
  const Vec3<float> anchor = CalcScreenOffset(camera);
  return camera.GetAnnotation2DMatrix() *
         Matrix<float>(Vec3<float>(anchor[0] + tx, anchor[1] - ToFloat(m_textY), anchor[2]));
}

// Build leaves only vertices; the buffer is made here, on the thread that draws. Without new
// vertices the previous buffer is returned, which is empty before the first label.
const std::shared_ptr<KxMapScale::VBO>& KxMapScale::GetTextVBO() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_textVertices) {
    m_textVBO = std::make_shared<VBO>(m_renderInterface, m_textVertices);
    m_textVertices.reset();
  }
  return m_textVBO;
}

// If Build ran several times since the last call, only its latest bar becomes a buffer.
const std::shared_ptr<KxMapScale::VBO>& KxMapScale::GetBarVBO() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_barVertices) {
    m_barVBO = std::make_shared<VBO>(m_renderInterface, m_barVertices);
    m_barVertices.reset();
  }
  return m_barVBO;
}

// Needs a glyph server, unlike Build, which also runs without one and then shows the bar alone.
std::shared_ptr<KxMapTexture> KxMapScale::GetTextTexture() const { return m_glyphServer->GetTexture(); }

std::shared_ptr<KxMapTexture> KxMapScale::GetTextHaloTexture() const { return m_glyphServer->GetHaloTexture(); }

KxMapColor KxMapScale::GetForegroundColor() const {
  return m_textColor ? KxMapColor(m_textColor.Get()) : KxMapColor(0, 0, 0, 255);
}

KxMapColor KxMapScale::GetHaloColor() const {
  return m_outlineColor ? KxMapColor(m_outlineColor.Get()) : KxMapColor(255, 255, 255, 255);
}

// Returns a copy made under the lock, since Build may replace the text afterwards.
std::string KxMapScale::GetLabel() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_labelText;
}

float KxMapScale::GetLabelWidth() const { return GetMeasures().labelWidth; }

float KxMapScale::GetBarWidth() const { return GetMeasures().barWidth; }

int KxMapScale::GetHorizontalAlignment(const std::string& keyword) {
  return ParseAlignment(keyword, eAxis_Horizontal, s_topic, "KxMapScale");
}

int KxMapScale::GetVerticalAlignment(const std::string& keyword) {
  return ParseAlignment(keyword, eAxis_Vertical, s_topic, "KxMapScale");
}

int KxMapScale::GetTextAlignment(const std::string& keyword) {
  return ParseAlignment(keyword, eAxis_Text, s_topic, "KxMapScale");
}
