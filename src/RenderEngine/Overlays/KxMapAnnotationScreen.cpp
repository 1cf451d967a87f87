/*
 * Turns an icon and its optional text into one vertex buffer, and keeps the position and bloom
 * state from which the camera places it. GetVBO asks the glyph server for the text, lets BuildIcon
 * and BuildText append to m_vertices, and notes in m_segments where each part starts and ends.
 * Once the complete buffer exists it drops the icon, and the missing icon then marks the build as
 * finished. Hit goes the other way, taking a touched pixel back through the camera's matrix into
 * icon pixels. Positions set by host threads pass through m_positionMutex, and a vehicle's new
 * position is parked until Update.
 */
#include "RenderEngine/Overlays/KxMapAnnotationScreen.h"

#include <algorithm>
#include <cassert>
#include <cfloat>
#include <cmath>

#include "RenderEngine/Builders/KxMapVertexWriters.h"
#include "RenderEngine/Camera/KxMapCamera.h"
#include "RenderEngine/Config/KxMapStyleParamsUtil.h"
#include "RenderEngine/Overlays/KxMapScreenIcon.h"
#include "RenderEngine/Overlays/KxMapVehicle.h"
#include "RenderEngine/Text/KxMapGlyph.h"
#include "RenderEngine/Text/KxMapGlyphServer.h"
#include "RenderEngine/Text/KxUnicode.h"
#include "foundation/Log.h"

using Kx::Foundation::LogLevel_Info;
using Kx::Foundation::LogLevel_Warning;
using Kx::math::DM5Position;
using Kx::math::Point2;
using Kx::math::Point3;

KX_LOG_INIT();
namespace Kx {
namespace annotationScreen {
Foundation::Topic masTopic("KxMapAnnotationScreen");
}  // namespace annotationScreen
}  // namespace Kx

using Kx::annotationScreen::masTopic;

namespace {

// One NaN or infinite element is enough to make the whole matrix unusable.
bool AllFinite(const Kx::math::Matrix<float>& m) {
  return std::all_of(std::begin(m.m), std::end(m.m), [](float v) { return std::isfinite(v); });
}

}  // namespace

KxMapAnnotationScreen::KxMapAnnotationScreen(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                                             const std::shared_ptr<KxMapScreenIcon>& screenIcon,
                                             const std::shared_ptr<KxMapGlyphServer>& glyphServer,
                                             const std::shared_ptr<KxMapVehicle>& vehicle, const std::string& name,
                                             eState state)
    : m_screenIcon(screenIcon),
      m_glyphServer(glyphServer),
      m_vertices(std::make_shared<std::vector<VertexType>>()),
      m_vehicle(vehicle),
      m_renderInterface(renderInterface),
      m_state(state) {
  assert(screenIcon && "screenIcon");
  if (!screenIcon) {
    // Without an icon the texture record still exists, with a null texture. The sizes stay 0, and
    // GetVBO keeps returning its empty buffer.
    m_iconTexture = std::make_shared<IconTextureInfo>(nullptr, name, 0.0f, 0.0f, 1.0f, 1.0f);
    return;
  }
  const KxMapAnnotationParams& params = screenIcon->params;
  if (!params.Valid())
    KX_LOG(masTopic, LogLevel_Warning) << "Invalid annotationParams as part of icon in KxMapAnnotationScreen::BuildIcon\n";
  // Size, anchor and layer are copied out of the parameters because the screen icon is released
  // after the build, while Hit needs them for as long as the annotation lives.
  m_iconWidth = static_cast<float>(params.GetIconWidth());
  m_iconHeight = static_cast<float>(params.GetIconHeight());
  m_iconX = static_cast<float>(params.GetIconX());
  m_iconY = static_cast<float>(params.GetIconY());
  m_worldPos = DM5Position(screenIcon->globalPosition);
  m_layer = params.GetAnnotationLayer();
  m_iconTexture = std::make_shared<IconTextureInfo>(
      screenIcon->texture, name, static_cast<float>(params.GetTexCoordLeft()),
      static_cast<float>(params.GetTexCoordBottom()), static_cast<float>(params.GetTexCoordRight()),
      static_cast<float>(params.GetTexCoordTop()));
}

void KxMapAnnotationScreen::Update(float dt) {
  std::optional<DM5Position> pending;
  {
    std::lock_guard<std::mutex> lock(m_positionMutex);
    // The swap takes the position and leaves none pending, so each move is applied once. If
    // several were set since the last frame, only the latest is left. The lock ends before the
    // vehicle is called, so a host thread does not wait for that call.
    pending.swap(m_pendingVehiclePosition);
  }
  if (pending && m_vehicle) m_vehicle->SetPosition(*pending);

  if (m_state == eState_Idle) return;
  // With a duration of 1 and dt 0.25, a bloom at 0.9 goes to 1.15 and is clamped to 1, and a
  // shrivel at 0.1 ends at 0.
  const float step = dt / m_bloomDuration;
  // A NaN passes through clamp unchanged and would stay in the fraction for good, so such a frame
  // is skipped.
  if (!std::isfinite(step)) return;
  m_bloomFraction = std::clamp(m_bloomFraction + (m_state == eState_Blooming ? step : -step), 0.0f, 1.0f);
}

bool KxMapAnnotationScreen::IsBlooming() const {
  // The state alone does not tell, since it remains Blooming or Shrivelling after the fraction has
  // reached its end.
  return (m_state == eState_Blooming && m_bloomFraction < 1.0f) ||
         (m_state == eState_Shrivelling && m_bloomFraction > 0.0f);
}

void KxMapAnnotationScreen::Bloom(uint32_t index, uint32_t count, float radius) {
  m_bloomIndex = index;
  m_bloomCount = count;
  m_bloomRadius = radius;
  m_bloomFraction = 0.0f;
  m_state = eState_Blooming;
}

// The fraction is left alone, so a bloom broken off at 0.4 shrinks from 0.4 without a jump.
void KxMapAnnotationScreen::Shrivel() { m_state = eState_Shrivelling; }

void KxMapAnnotationScreen::SetWorldPos(const DM5Position& position) {
  std::lock_guard<std::mutex> lock(m_positionMutex);
  // The test and the write need the mutex, because GetVBO resets this pointer on the rendering
  // thread under the same lock.
  if (m_screenIcon) m_screenIcon->globalPosition = position.Raw();
  if (m_vehicle)
    m_pendingVehiclePosition = position;
  else
    m_worldPos = position;
}

DM5Position KxMapAnnotationScreen::GetWorldPos() const {
  // A position that is still pending does not show here: until the next Update the caller gets the
  // vehicle's old one.
  if (m_vehicle) return m_vehicle->GetPositionDM5();
  std::lock_guard<std::mutex> lock(m_positionMutex);
  return m_worldPos;
}

const std::shared_ptr<KxMapAnnotationScreen::VBO>& KxMapAnnotationScreen::GetVBO() {
  // True once the full buffer has been built, and also when the annotation was made without an
  // icon. Either way there is nothing left to build.
  if (!m_screenIcon) return m_vbo;
  const KxMapAnnotationParams& params = m_screenIcon->params;
  bool refused = false;
  if (auto server = m_glyphServer.lock()) {
    // A text refused cells is asked again once the atlas could hold it
    // (each refusal logs the atlas's error).
    const bool wanted = !m_glyphs && !params.GetText().empty();
    if (wanted && (!m_refusedRequest || server->CouldHold(*m_refusedRequest))) {
      const KxMapGlyphRequest request{KxUTF8StringToUnicodeString(params.GetText()), params.GetFontFace(),
                                      static_cast<eKxMapFontStyle>(params.GetFontFaceStyle()),
                                      KxMapStyleParamsUtil::TruncateToUnsigned(params.GetFontSize())};
      m_glyphs = server->GetGlyphString(request.text, request.face, request.style, request.fontSize,
                                        KxMapStyleParamsUtil::TruncateToUnsigned(params.GetFontHaloSize()));
      m_refusedRequest.reset();
      // The request is kept so that later frames can ask CouldHold first, rather than repeat a
      // request that would fail again.
      if (!m_glyphs) m_refusedRequest = request;
    }
    refused = !m_glyphs && !params.GetText().empty();
  }
  // Text is never drawn with glyphs missing. A refused text leaves the icon
  // drawn alone, built once, until its glyphs come.
  if (!KxMapGlyphStringIsLoaded(m_glyphs) || (refused && m_vbo)) return m_vbo;

  const auto count = [this] { return static_cast<uint32_t>(m_vertices->size()); };
  // Each pair in m_segments is a start and an end. An icon with three glyphs and an outline gives
  // 0, 4, 4, 22, 22, 40: four icon vertices, then 18 for each copy of the text. With a fully
  // transparent outline it is 0, 4, 4, 4, 4, 22, where the outline's range is empty.
  m_segments[0] = count();
  BuildIcon();
  m_segments[1] = count();
  const KxMapColor outline(params.GetOutlineColorRed(), params.GetOutlineColorGreen(),
                           params.GetOutlineColorBlue(), params.GetOutlineColorAlpha());
  const KxMapColor text(params.GetTextColorRed(), params.GetTextColorGreen(), params.GetTextColorBlue(),
                        params.GetTextColorAlpha());
  m_segments[2] = count();
  if (outline.a != 0) BuildText(outline);
  m_segments[3] = count();
  m_segments[4] = count();
  BuildText(text);
  m_segments[5] = count();

  m_vbo = std::make_shared<VBO>(m_renderInterface, m_vertices);
  if (refused) {
    // The later build with text must start from an empty vector. Otherwise the icon's four
    // vertices would be in it twice and the segments would start at 4.
    m_vertices = std::make_shared<std::vector<VertexType>>();
    return m_vbo;
  }
  m_vertices.reset();
  m_glyphServer.reset();
  // From here on the early return at the top answers. The lock keeps SetWorldPos from writing to
  // the icon while it is released.
  std::lock_guard<std::mutex> lock(m_positionMutex);
  m_screenIcon.reset();
  return m_vbo;
}

void KxMapAnnotationScreen::BuildIcon() {
  if (!m_screenIcon) {
    KX_LOG(masTopic, LogLevel_Warning) << "Null icon in KxMapAnnotationScreen::BuildIcon()\n";
    return;
  }
  // Positions are relative to the anchor: a 32 by 32 icon with its anchor at (16, 0) spans x from
  // -16 to 16 and y from 0 to 32.
  const float left = -m_iconX, right = m_iconWidth - m_iconX;
  const float bottom = -m_iconY, top = m_iconHeight - m_iconY;
  const KxMapColor white(255, 255, 255, 255);
  // The order right, left, right, left from bottom to top makes a strip of two triangles, so it
  // must not be changed on its own. Texture coordinates run from 0 to 1 over the icon, and its
  // rectangle in the texture is kept in m_iconTexture.
  addVertex(*m_vertices, Point3<float>(right, bottom, 0), Point2<float>(1, 0), white);
  addVertex(*m_vertices, Point3<float>(left, bottom, 0), Point2<float>(0, 0), white);
  addVertex(*m_vertices, Point3<float>(right, top, 0), Point2<float>(1, 1), white);
  addVertex(*m_vertices, Point3<float>(left, top, 0), Point2<float>(0, 1), white);
}

// Appends six vertices for each glyph that is present. GetVBO calls it for the outline and again
// for the text, and the two copies differ only in colour.
void KxMapAnnotationScreen::BuildText(KxMapColor color) {
  if (!m_screenIcon) {
    KX_LOG(masTopic, LogLevel_Warning) << "Null icon in KxMapAnnotationScreen::BuildText()\n";
    return;
  }
  if (!m_glyphs || m_glyphs->empty()) return;
  const KxMapAnnotationParams& params = m_screenIcon->params;
  const unsigned size = KxMapStyleParamsUtil::TruncateToUnsigned(params.GetRenderSize());
  const float tx = static_cast<float>(params.GetTextX()), ty = static_cast<float>(params.GetTextY());
  const double spacing = params.GetTextOverallSpace();

  // The pen is the x offset from the text position. For a text 80 wide it starts at -40 with
  // alignment 1, at -80 with alignment 2 and at 0 with any other value.
  double pen = 0;
  if (params.GetTextAlignment() == 1)
    pen = -KxMapGlyphStringGetWidth(m_glyphs, size, spacing) / 2;
  else if (params.GetTextAlignment() == 2)
    pen = -KxMapGlyphStringGetWidth(m_glyphs, size, spacing);

  const std::vector<float> kernings = KxMapGlyphStringGetKernings(m_glyphs, size);
  size_t k = 0;
  for (const auto& glyph : *m_glyphs) {
    if (!glyph) continue;
    const float s = glyph->GetScaleAdjust(size);
    const auto& lower = glyph->GetLowerLeftTexCoord();
    const auto& upper = glyph->GetUpperRightTexCoord();
    const float gw = glyph->GetInkWidth() * s, gh = glyph->GetInkHeight() * s;
    const float x0 = tx + static_cast<float>(pen) - glyph->GetOrigin(size)[0];
    const float y0 = ty - glyph->GetCenter(size)[1];
    const Point3<float> p00(x0, y0, 0), p10(x0 + gw, y0, 0), p01(x0, y0 + gh, 0), p11(x0 + gw, y0 + gh, 0);
    const Point2<float> t00(lower[0], lower[1]), t10(upper[0], lower[1]), t01(lower[0], upper[1]),
        t11(upper[0], upper[1]);
    addVertex(*m_vertices, p10, t10, color);
    addVertex(*m_vertices, p11, t11, color);
    addVertex(*m_vertices, p00, t00, color);
    addVertex(*m_vertices, p00, t00, color);
    addVertex(*m_vertices, p11, t11, color);
    addVertex(*m_vertices, p01, t01, color);
    // k counts only the glyphs that are drawn, so a null entry uses up no kerning. A glyph past
    // the end of the list gets 0.
    const float kern = k < kernings.size() ? kernings[k] : 0.0f;
    ++k;
    // The kerning is added after the quad is written, so it shifts the next glyph and not this
    // one. The spacing is scaled like the glyph.
    pen += glyph->GetHorizontalAdvance(size) + spacing * s + kern;
  }
}

IKxMapEngine::AnnotationSearchResult KxMapAnnotationScreen::Hit(unsigned x, unsigned y,
                                                                const KxMapCamera& camera) const {
  IKxMapEngine::AnnotationSearchResult result;
  result.m_fractionX = result.m_fractionY = FLT_MAX;

  const Kx::math::Vec2<float> screen = camera.GetScreenSize();
  // Maps the pixel to the range -1 to 1 and turns y around, as rows count down from the top. On a
  // screen 800 by 600, pixel (400, 599) becomes (0, -1).
  const Point3<float> n(2.0f * static_cast<float>(x) / screen[0] - 1.0f,
                        2.0f * (screen[1] - static_cast<float>(y) - 1.0f) / screen[1] - 1.0f, 0.0f);
  // The camera takes a shared pointer. An annotation that no shared_ptr owns gives null here and
  // so has no hit, where shared_from_this would throw.
  const std::shared_ptr<const KxMapAnnotationScreen> self = weak_from_this().lock();
  if (!self) return result;
  const std::optional<Kx::math::Matrix<float>> matrix = camera.GetAnnotationScreenMatrix(self);
  if (!matrix) return result;
  // Scaled by a bloom fraction of 0 the placement cannot be inverted: the
  // annotation has no area to touch.
  const Kx::math::Matrix<float> inverse = invert(*matrix);
  if (!AllFinite(inverse)) return result;
  const Point3<float> l = Kx::math::transform(inverse, n);
  if (!std::isfinite(l[0]) || !std::isfinite(l[1])) return result;
  KX_LOG(masTopic, LogLevel_Info) << "KxMapAnnotationScreen(" << n[0] << ", " << n[1] << "): " << l[0] << ", "
                                  << l[1] << "\n";

  // Moves the origin from the anchor to the icon's lower-left corner. The upper bounds are
  // exclusive, so a width of 32 accepts values from 0 to just below 32.
  const float fx = l[0] + m_iconX, fy = l[1] + m_iconY;
  if (fx >= 0 && fx < m_iconWidth && fy >= 0 && fy < m_iconHeight) {
    result.m_distance = 0;
    result.m_eyeDistance = 0;
    result.m_texelX = fx;
    result.m_texelY = fy;
    return result;
  }
  // Each axis counts only the part beyond the icon. For a 32 by 32 icon, a touch at (35, -4) gives
  // dx 3, dy 4 and a distance of 5. Exactly on the right or top edge the distance is 0, but the
  // texel fields are not set.
  const float dx = fx < 0 ? -fx : fx > m_iconWidth ? fx - m_iconWidth : 0.0f;
  const float dy = fy < 0 ? -fy : fy > m_iconHeight ? fy - m_iconHeight : 0.0f;
  result.m_distance = std::sqrt(dx * dx + dy * dy);
  return result;
}
