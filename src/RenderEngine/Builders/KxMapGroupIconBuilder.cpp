#include "RenderEngine/Builders/KxMapGroupIconBuilder.h"

#include "RenderEngine/Builders/KxMapIconGeometry.h"
#include "RenderEngine/Builders/KxMapRenderData.h"
#include "RenderEngine/Config/KxMapGroupIconParams.h"
#include "RenderEngine/Config/KxMapStyleParamsUtil.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "RenderEngine/Culling/KxMapCullObject.h"
#include "RenderEngine/Culling/KxMapCullObjectPresentation.h"
#include "RenderEngine/Culling/KxMapGroupIcon.h"
#include "foundation/Log.h"
#include "foundation/Math/Saturate.h"

using Kx::Foundation::LogLevel_Info;
using Kx::Foundation::LogLevel_Warning;

KX_LOG_INIT();
static Kx::Foundation::Topic s_topic("KxMapGroupIconBuilder");

namespace {

// Group icons appear and disappear in half a second whatever their style says.
constexpr float kTransitionSeconds = 0.5f;

// Style numbers are the host's doubles: beyond the float range they saturate.
float Float(const KxMapConfHandle<double>& value) { return Kx::math::saturatingFloat(value.Get()); }

// The text alignment as the shared layout numbers it; unknown names align left.
int Alignment(const KxMapGroupIconParams& params) {
  const std::string alignment = params.m_textAlignment.GetOr("");
  if (alignment == "center") return 1;
  if (alignment == "right") return 2;
  return 0;
}

}  // namespace

KxMapGroupIconBuilder::KxMapGroupIconBuilder(const std::weak_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                                             const std::shared_ptr<KxMapCanvas>& canvas,
                                             const std::shared_ptr<std::deque<KxMapGroupIcon> >& icons)
    : m_canvas(canvas), m_icons(icons), m_renderInterface(renderInterface) {}

KxMapGroupIconBuilder::~KxMapGroupIconBuilder() = default;

bool KxMapGroupIconBuilder::Build() {
  if (m_segments && m_vertices) return true;
  if (m_icons) {
    for (const KxMapGroupIcon& icon : *m_icons)
      if (!KxMapGlyphStringIsLoaded(icon.m_glyphs)) return false;
  }
  auto segments = std::make_shared<Segments>();
  segments->icons = std::make_shared<std::deque<IconSegment> >();
  segments->texts = std::make_shared<std::deque<TextSegment> >();
  m_segments = segments;
  m_vertices = std::make_shared<Vertices>();
  if (m_icons)
    for (const KxMapGroupIcon& icon : *m_icons) BuildGroup(icon);
  return true;
}

void KxMapGroupIconBuilder::BuildGroup(const KxMapGroupIcon& icon) {
  if (!icon.m_params || !icon.m_params->HasValues()) {
    // Style documents come from the host; the parameters logged each key they
    // miss when they were made.
    KX_LOG(s_topic, LogLevel_Warning) << "KxMapGroupIconBuilder: a group icon without complete style parameters "
                                         "is not drawn\n";
    return;
  }
  const KxMapGroupIconParams& p = *icon.m_params;
  const std::string iconName = p.m_iconName.Get();
  KX_LOG(s_topic, LogLevel_Info) << "group icon_name: " << iconName << "\ntext: \"" << p.m_text.Get() << "\"\n";

  Vertices& vertices = *m_vertices;
  std::deque<IconSegment>& icons = *m_segments->icons;
  TextSegment text;
  text.glyphs = icon.m_glyphs;
  text.members = static_cast<uint32_t>(icon.m_members.size());
  if (!iconName.empty()) {
    const auto found = m_iconIndex.find(iconName);
    if (found == m_iconIndex.end()) {
      text.iconIndex = static_cast<int32_t>(icons.size());
      const auto first = static_cast<uint32_t>(vertices.size());
      // Shared by name: the first group's shape and rectangle serve them all.
      KxMapAddIconQuad(vertices, Float(p.m_iconX), Float(p.m_iconY), Float(p.m_iconW), Float(p.m_iconH),
                       Float(p.m_texCoordLeft), Float(p.m_texCoordBottom), Float(p.m_texCoordRight),
                       Float(p.m_texCoordTop));
      icons.push_back(IconSegment{first, 6, iconName});
      m_iconIndex.emplace(iconName, text.iconIndex);
    } else {
      text.iconIndex = found->second;
    }
  }

  text.presentation = icon.m_presentation;
  if (!text.presentation) {
    const auto cullObject = MakeGroupObject(icon.m_params, icon.m_position, icon.m_pickable);
    text.presentation = std::make_shared<KxMapCullObjectPresentation>(cullObject);
    for (const auto& member : icon.m_members) cullObject->AddMember(member);
    text.madeHere = true;
  }
  if (text.iconIndex != -1) {
    const IconSegment& range = icons[static_cast<size_t>(text.iconIndex)];
    AddBounds(text, range.first, range.count);
  }

  text.outlineColor = KxMapColor(p.m_outlineColor.Get());
  if (text.outlineColor.a != 0) {
    text.haloFirst = static_cast<uint32_t>(vertices.size());
    BuildText(icon, vertices);
    text.haloCount = static_cast<uint32_t>(vertices.size()) - text.haloFirst;
  }
  text.textColor = KxMapColor(p.m_textColor.Get());
  text.textFirst = static_cast<uint32_t>(vertices.size());
  BuildText(icon, vertices);
  text.textCount = static_cast<uint32_t>(vertices.size()) - text.textFirst;

  AddBounds(text, text.textFirst, text.textCount);
  // A group object made here stands as built; one the placement keeps
  // takes the bounds with the text, when the view takes the text in.
  if (text.madeHere) text.presentation->CullObjectModel()->SetRects(text.bounds);
  m_segments->texts->push_back(std::move(text));
}

void KxMapGroupIconBuilder::AddBounds(TextSegment& text, uint32_t first, uint32_t count) const {
  if (const auto rect = KxMapRangeRect(*m_vertices, first, count)) text.bounds.push_back(*rect);
}

Kx::math::OrientedBoundingRect<float> KxMapGroupIconBuilder::IconRect(const KxMapGroupIconParams& p) {
  Vertices quad;
  KxMapAddIconQuad(quad, Float(p.m_iconX), Float(p.m_iconY), Float(p.m_iconW), Float(p.m_iconH), 0, 0, 1, 1);
  return *KxMapRangeRect(quad, 0, static_cast<uint32_t>(quad.size()));
}

std::shared_ptr<KxMapCullObject> KxMapGroupIconBuilder::MakeGroupObject(
    const std::shared_ptr<KxMapGroupIconParams>& params, const Kx::math::Point3<double>& position,
    const std::shared_ptr<const IKxMapEngine::Pickable>& pickable) {
  const KxMapGroupIconParams& p = *params;
  const auto object =
      std::make_shared<KxMapSpriteAnnotationCullObject>(position, Float(p.m_priority), p.m_immunityGroup.Get());
  object->SetAlwaysShow(p.m_alwaysVisible.Get());
  object->SetTransitionDuration(kTransitionSeconds);
  object->SetTransitionType(p.m_animationType);
  object->SetPickable(pickable);
  // Drawn with the view's 3-D text: while it is hidden the icon takes no
  // place and stands for nobody.
  object->SetDrawnWithText(KxMapCullObject::eText_3D);
  object->SetIsGroupOf(params);
  // The style's text, not the count, which the host may reject; group icons
  // are never counted as copies of one another.
  object->SetCheckSum(KxMapCRC::OfText(p.m_text.Get()));
  return object;
}

void KxMapGroupIconBuilder::BuildText(const KxMapGroupIcon& icon, Vertices& vertices) {
  const KxMapGlyphString& glyphs = icon.m_glyphs;
  if (!glyphs || glyphs->empty() || !icon.m_params || !icon.m_params->HasValues()) return;
  const KxMapGroupIconParams& p = *icon.m_params;
  // Render sizes come from host documents: out-of-range values saturate.
  const unsigned size = KxMapStyleParamsUtil::TruncateToUnsigned(p.m_renderSize.Get());
  const double space = p.m_textOverallSpace.GetOr(1.0);
  const double width = KxMapGlyphStringGetWidth(glyphs, size, space);
  const float textX = Float(p.m_textX);
  const float textY = Float(p.m_textY);
  KxMapLayOutGlyphs(glyphs, size, space, KxMapTextPenStart(Alignment(p), width),
                    [&](const KxMapGlyph& glyph, float pen, float scale) {
                      // The cell is centred on the middle of its advance, not
                      // placed by the glyph's own origin.
                      const float w = static_cast<float>(glyph.GetInkWidth()) * scale;
                      const float h = static_cast<float>(glyph.GetInkHeight()) * scale;
                      const float centreX = textX + pen + 0.5f * glyph.GetHorizontalAdvance(size);
                      KxMapAddGlyphQuad(vertices, Kx::math::Point3f(centreX - 0.5f * w, textY - 0.5f * h, 0), w, h,
                                        glyph);
                    });
}

uint32_t KxMapGroupIconBuilder::Count() {
  if (!Build()) return 0;
  return static_cast<uint32_t>(m_vertices->size());
}

bool KxMapGroupIconBuilder::Deliver() {
  const std::shared_ptr<KxMapCanvas> canvas = m_canvas.lock();
  const std::shared_ptr<Kx::Graphics::RenderInterface> device = m_renderInterface.lock();
  if (!canvas || !device) return true;
  if (!Build()) return false;
  canvas->AddGroupIconRenderData(
      std::make_shared<KxMapRenderData<KxMapGroupIconBuilder> >(device, m_segments, m_vertices, KxMapGpuCopy::Keep));
  return true;
}
