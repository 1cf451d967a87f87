/*
 * Turns labels into triangle lists: the sign board, halo copy and text of one label after another
 * go into a single vertex list, and segments record each part as a first vertex and a count.
 * Glyphs come first: Build makes no geometry while a glyph string is still loading, and once it
 * succeeds it keeps the result in m_segmentsPtr and m_geometryPtr, so later calls return at once.
 * A tile's builder is driven through Count and Deliver, an annotation's through GetRenderData, and
 * a failed attempt is simply repeated on the next call. Both forms meet in BuildLabel, which needs
 * the cull object made beforehand.
 */
#include "RenderEngine/Builders/KxMapBillboardLabelBuilder.h"

#include <cassert>

#include "RenderEngine/Builders/KxMapRenderData.h"
#include "RenderEngine/Builders/KxMapVertexWriters.h"
#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapStyleParamsFactory.h"
#include "RenderEngine/Config/KxMapStyleParamsUtil.h"
#include "RenderEngine/Culling/KxMapCullObject.h"
#include "RenderEngine/Culling/KxMapCullObjectPresentation.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "RenderEngine/Proxy/KxMapLabel.h"
#include "RenderEngine/Text/KxMapGlyph.h"
#include "RenderEngine/Text/KxMapGlyphServer.h"
#include "foundation/Log.h"
#include "foundation/NeverDestroyed.h"

using Kx::math::Point2f;
using Kx::math::Point3f;

KX_LOG_INIT();
static Kx::Foundation::Topic s_topic("KxMapBillboardLabelBuilder");

namespace {

// Tile labels without a style of their own read this one.
const char* const kDefaultStyle = "billboard_labels.default";
// Tile labels show only in this band of camera distances when vertical
// labels are enabled.
const std::pair<double, double> kVerticalLabelDistances(3500.0, 8500.0);

// Lets the tile constructor fill m_params in its initialiser list even without a style factory,
// which must not be dereferenced when null.
KxMapBillboardParams DefaultParams(const std::shared_ptr<KxMapStyleParamsFactory>& styles) {
  return styles ? styles->GetBillboardParams(kDefaultStyle, 0) : KxMapBillboardParams(nullptr, kDefaultStyle, 0);
}

// The sign board: five quads side by side from y = 0 to the icon height.
// The borders and the centre keep the icon's proportions, the two stretch
// pieces between them widen the board to the text: TW + 2b wide, centred on
// x = 0, with b = icon height x border width.
void AppendSignBoard(KxMapBillboardLabelBuilder::Vertices& vertices, float textWidth, float iconHeight,
                     float borderWidth) {
  // With a text 100 wide, an icon 40 high and a border width of 0.1, half is 50 and b is 4. The x
  // edges are then -54, -50, -4, 4, 50 and 54 and the texture edges 0, 0.1, 0.4, 0.6, 0.9 and 1, a
  // board 108 wide.
  const float half = textWidth * 0.5f;
  const float b = iconHeight * borderWidth;
  const float k = borderWidth;
  // Each row is left x, right x, left s, right s. A row starts at the x and s where the one before
  // it ends, so the board has no gap or texture jump.
  const float quads[5][4] = {
      {-half - b, -half, 0.0f, k},
      {-half, -b, k, 0.5f - k},
      {-b, b, 0.5f - k, 0.5f + k},
      {b, half, 0.5f + k, 1.0f - k},
      {half, half + b, 1.0f - k, 1.0f},
  };
  // Two triangles per quad, with t running from 0 at the bottom to 1 at the top. Five quads of six
  // vertices make the 30 that BuildLabel relies on, so a change to the quads here must change the
  // count there too.
  for (const auto& q : quads) {
    const float x0 = q[0], x1 = q[1], s0 = q[2], s1 = q[3];
    addVertex(vertices, Point3f(x0, 0, 0), Point2f(s0, 0));
    addVertex(vertices, Point3f(x1, 0, 0), Point2f(s1, 0));
    addVertex(vertices, Point3f(x0, iconHeight, 0), Point2f(s0, 1));
    addVertex(vertices, Point3f(x0, iconHeight, 0), Point2f(s0, 1));
    addVertex(vertices, Point3f(x1, 0, 0), Point2f(s1, 0));
    addVertex(vertices, Point3f(x1, iconHeight, 0), Point2f(s1, 1));
  }
}

}  // namespace

// The tile must not be null: its id and configuration are read here. Afterwards it is reached
// through the weak m_tile alone.
KxMapBillboardLabelBuilder::KxMapBillboardLabelBuilder(std::weak_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                                                       const std::shared_ptr<KxMapTile>& tile,
                                                       const std::shared_ptr<KxMapGlyphServer>& glyphServer,
                                                       const std::shared_ptr<LabelList>& labels,
                                                       const std::shared_ptr<KxMapStyleParamsFactory>& styles)
    : m_tile(tile),
      m_quadCoord(tile->GetTileId().GetQuadCoord()),
      m_labels(labels),
      m_renderInterface(renderInterface),
      m_glyphServer(glyphServer),
      m_styles(styles),
      m_params(DefaultParams(styles)) {
  // Debug builds stop on a missing configuration; with asserts compiled out, the test below leaves
  // vertical labels disabled instead.
  assert(tile->PresentationConfig() && "presentation configuration");
  if (tile->PresentationConfig()) {
    m_verticalLabelsEnabled =
        tile->PresentationConfig()->GetParamNoLog<bool>("view.enable_vertical_labels").GetOr(false);
  }
  // Asking comes before building. The result of Build can be ignored, because Count and Deliver
  // try again for as long as glyphs are loading.
  BuildGlyphStrings(glyphServer, styles);
  Build(styles);
}

// m_labels and m_styles stay null in this form, so Count gives 0 until the label overload of Build
// has stored geometry.
KxMapBillboardLabelBuilder::KxMapBillboardLabelBuilder(std::weak_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                                                       const std::shared_ptr<KxMapGlyphServer>& glyphServer,
                                                       const std::shared_ptr<KxMapLabel>& label,
                                                       const KxMapBillboardParams& params)
    : m_renderInterface(renderInterface), m_glyphServer(glyphServer), m_label(label), m_params(params) {
  // Without a position there is nothing to place.
  if (!label || label->Points().empty()) return;
  // Made before Build, which fetches this object from the presentation and adds the label's
  // footprint to it.
  const std::shared_ptr<KxMapCullObject> object = MakeCullObject(*label, m_params);
  object->SetHostKind(KxMapCullObject::eHost_BillboardLabel);
  m_cullObjectPresentation = std::make_shared<KxMapCullObjectPresentation>(object);
  if (glyphServer) AskForGlyphs(*label, glyphServer, m_params);
  Build(label, m_params);
}

// A tile builder dropped before it delivered gives its glyphs back to the
// atlas; another builder waiting on the same labels asks for them again.
KxMapBillboardLabelBuilder::~KxMapBillboardLabelBuilder() {
  // An annotation's builder gets here undelivered too, but has no m_labels, so nothing is cleared
  // for it.
  if (!m_delivered) ClearGlyphStrings();
}

// One source for both the question to the atlas and the refusal record, so that the two agree on
// text, face, style and size.
KxMapGlyphRequest KxMapBillboardLabelBuilder::GlyphRequest(const KxMapLabel& label, const KxMapBillboardParams& params) {
  return {label.UnicodeString(), params.GetFontFace(), eKxMapFontStyle(params.GetFontFaceStyle()),
          static_cast<unsigned>(params.GetFontSize())};
}

// Glyphs are asked for at the style's font size; BuildText later scales them to the render size.
// The halo size goes along separately, as it is not part of the request.
bool KxMapBillboardLabelBuilder::AskForGlyphs(KxMapLabel& label, const std::shared_ptr<KxMapGlyphServer>& server,
                                              const KxMapBillboardParams& params) const {
  const KxMapGlyphRequest request = GlyphRequest(label, params);
  return label.BuildGlyphString(server, request.face, request.style, request.fontSize,
                                static_cast<unsigned>(params.GetFontHaloSize()));
}

void KxMapBillboardLabelBuilder::BuildGlyphStrings(const std::shared_ptr<KxMapGlyphServer>& glyphServer,
                                                   const std::shared_ptr<KxMapStyleParamsFactory>& styles) {
  if (!m_labels || !glyphServer || !styles) return;
  // Refusals are recorded by a label's index in the list, so the order of m_labels must not change
  // while the builder lives.
  m_refusals.Resize(m_labels->size());
  for (size_t i = 0; i < m_labels->size(); ++i) {
    const std::shared_ptr<KxMapLabel>& label = (*m_labels)[i];
    // Build repeats this pass on every attempt. A label that already holds a string, even one
    // still loading, is not asked for twice, and a refused one does not go back to the atlas each
    // time.
    if (!label || label->GlyphString() || m_refusals.Refused(i)) continue;
    const KxMapBillboardParams params = styles->GetBillboardParams(label->StyleKey(), 0);
    // Refused labels are asked again by a later rebuild, once the atlas
    // could hold them.
    if (!params.ShouldIgnore()) {
      m_refusals.Ask(i, GlyphRequest(*label, params), [&] { return AskForGlyphs(*label, glyphServer, params); });
    }
  }
}

bool KxMapBillboardLabelBuilder::RefusedLabels() const { return m_refusals.Any(); }

// The labels are shared, so this empties the string for whoever else uses them. Built text
// segments carry a glyph string of their own, taken in BuildLabel.
void KxMapBillboardLabelBuilder::ClearGlyphStrings() {
  if (!m_labels) return;
  for (const std::shared_ptr<KxMapLabel>& label : *m_labels) {
    if (label) label->ClearGlyphString();
  }
}

// Holds what both forms have in common. The callers add the rest: the tile form its tile, text
// kind and distance range, the annotation form its host kind, and BuildLabel the footprint.
std::shared_ptr<KxMapCullObject> KxMapBillboardLabelBuilder::MakeCullObject(const KxMapLabel& label,
                                                                            const KxMapBillboardParams& params) const {
  const auto object = std::make_shared<KxMapBillboardLabelCullObject>(
      label.Position(), static_cast<float>(params.GetPriority()), params.GetCullImmunityGroupName());
  object->SetProjectionStyle(eKxMapProjectionStyle_3D);
  object->SetTransitionDuration(static_cast<float>(params.GetAnimationTime()));
  object->SetTransitionType(params.GetAnimationType());
  object->SetAlwaysShow(params.AlwaysVisible());
  object->SetCullDistance(params.GetCullDistance());
  object->SetAnnotationLayer(params.GetAnnotationLayer());
  // Taken from the text alone, so labels with equal text get equal checksums wherever they stand.
  object->SetCheckSum(KxMapCRC::OfText(label.UnicodeString()));
  object->SetAlpha(static_cast<float>(params.GetAlphaEffectValue()));
  if (label.RoadAnchors()) object->SetRoadAnchors(*label.RoadAnchors());
  return object;
}

void KxMapBillboardLabelBuilder::BuildLabel(const KxMapLabel& label, const KxMapBillboardParams& params,
                                            Segments& segments, Vertices& vertices,
                                            const std::shared_ptr<KxMapCullObject>& cullObject) const {
  const KxMapGlyphString glyphs = label.GlyphString();
  const bool hasSign = !params.GetIconName().empty();
  const bool hasText = glyphs && !glyphs->empty();
  if (!hasSign && !hasText) return;
  const unsigned size = KxMapStyleParamsUtil::TruncateToUnsigned(params.GetRenderSize());
  // Same size and spacing as BuildText uses for centring, so the board fits the text laid over it.
  const double width = KxMapGlyphStringGetWidth(glyphs, size, params.GetTextOverallSpace());

  int32_t signIndex = -1;
  // Ranges are absolute positions in the shared list, so each start is taken before its vertices
  // are appended. For a first label with a sign, a halo and four glyphs, the sign takes vertices 0
  // to 29, the halo 30 to 53 and the text 54 to 77.
  const auto signFirst = static_cast<uint32_t>(vertices.size());
  if (hasSign) {
    // The index the segment pushed below will have; the text segment uses it to find its board.
    signIndex = static_cast<int32_t>(segments.billboards->size());
    AppendSignBoard(vertices, static_cast<float>(width), static_cast<float>(params.GetIconHeight()),
                    static_cast<float>(params.GetIconBorderWidth()));
    segments.billboards->push_back(BillboardSegment{signFirst, 30, params.GetIconName()});
  }
  // A sign without text keeps its board but gets no text segment. Deliver takes cull objects from
  // the text segments, so such a sign adds none to the tile.
  if (!hasText || !cullObject) return;

  // An invisible outline gets no halo copy.
  uint32_t haloFirst = 0;
  uint32_t haloCount = 0;
  if (params.GetOutlineColorAlpha() != 0) {
    haloFirst = static_cast<uint32_t>(vertices.size());
    BuildText(label, params, vertices);
    haloCount = static_cast<uint32_t>(vertices.size()) - haloFirst;
  }
  const auto textFirst = static_cast<uint32_t>(vertices.size());
  BuildText(label, params, vertices);
  const auto textCount = static_cast<uint32_t>(vertices.size()) - textFirst;

  // The board is wider than its text by the borders, so it stands for the whole label when there
  // is one; otherwise the text quads do. The halo repeats the text's positions and would add
  // nothing.
  const Kx::math::OrientedBoundingRect<float> footprint =
      hasSign ? KxMapFindBoundingRect(vertices, signFirst, 30) : KxMapFindBoundingRect(vertices, textFirst, textCount);
  cullObject->AddRect(footprint * static_cast<float>(params.GetCullBoundsScale()));
  segments.texts->push_back(TextSegment{glyphs, params.GetOutlineColor(), haloFirst, haloCount,
                                        params.GetTextColor(), textFirst, textCount, signIndex, cullObject});
}

// False means try again later: either styles are missing or some label is still loading. A null
// label list builds empty geometry and counts as built.
bool KxMapBillboardLabelBuilder::Build(const std::shared_ptr<KxMapStyleParamsFactory>& styles) {
  if (m_segmentsPtr && m_geometryPtr) return true;
  if (!styles) return false;
  if (m_labels) {
    // Glyphs another builder of these labels released since are asked for
    // again; a label refused a cell counts as loaded and gets no text.
    if (const std::shared_ptr<KxMapGlyphServer> server = m_glyphServer.lock()) BuildGlyphStrings(server, styles);
    // One loading label holds back the whole tile, since the vertex list is built in one go and
    // not extended afterwards.
    for (const std::shared_ptr<KxMapLabel>& label : *m_labels) {
      if (label && !KxMapGlyphStringIsLoaded(label->GlyphString())) return false;
    }
  }
  // Filled as locals and stored at the end, because the two members together serve as the mark
  // that building is done.
  auto segments = std::make_shared<Segments>(
      Segments{std::make_shared<std::deque<BillboardSegment> >(), std::make_shared<std::deque<TextSegment> >()});
  auto vertices = std::make_shared<Vertices>();
  if (m_labels) {
    for (const std::shared_ptr<KxMapLabel>& label : *m_labels) {
      if (!label || label->Points().empty()) continue;
      // Level 0 whatever the tile's zoom.
      const KxMapBillboardParams params = styles->GetBillboardParams(label->StyleKey(), 0);
      if (params.ShouldIgnore()) continue;
      // Stays null for a label without glyphs; BuildLabel then appends at most its sign board.
      std::shared_ptr<KxMapCullObject> object;
      if (label->GlyphString() && !label->GlyphString()->empty()) {
        object = MakeCullObject(*label, params);
        object->SetTileSpecific(m_quadCoord);
        object->SetDrawnWithText(KxMapCullObject::eText_3D);
        if (m_verticalLabelsEnabled) object->SetCullDistanceRange(kVerticalLabelDistances);
      }
      BuildLabel(*label, params, *segments, *vertices, object);
    }
  }
  m_segmentsPtr = segments;
  m_geometryPtr = vertices;
  return true;
}

// Does not ask for glyphs itself: the constructor and GetRenderData do that before calling it.
bool KxMapBillboardLabelBuilder::Build(const std::shared_ptr<KxMapLabel>& label, const KxMapBillboardParams& params) {
  if (m_segmentsPtr && m_geometryPtr) return true;
  if (!label || !KxMapGlyphStringIsLoaded(label->GlyphString())) return false;
  auto segments = std::make_shared<Segments>(
      Segments{std::make_shared<std::deque<BillboardSegment> >(), std::make_shared<std::deque<TextSegment> >()});
  auto vertices = std::make_shared<Vertices>();
  BuildLabel(*label, params, *segments, *vertices,
             m_cullObjectPresentation ? m_cullObjectPresentation->CullObjectModel() : nullptr);
  m_segmentsPtr = segments;
  m_geometryPtr = vertices;
  return true;
}

void KxMapBillboardLabelBuilder::BuildText(const KxMapLabel& label, const KxMapBillboardParams& params,
                                           Vertices& vertices) {
  const KxMapGlyphString glyphs = label.GlyphString();
  if (!glyphs || glyphs->empty()) return;
  const unsigned size = KxMapStyleParamsUtil::TruncateToUnsigned(params.GetRenderSize());
  const float tx = static_cast<float>(params.GetTextX());
  const float ty = static_cast<float>(params.GetTextY());
  const double spacing = params.GetTextOverallSpace();
  // Starting half the width to the left centres the text: a width of 60 starts the pen at -30.
  float pen = static_cast<float>(-0.5 * KxMapGlyphStringGetWidth(glyphs, size, spacing));
  const std::vector<float> kernings = KxMapGlyphStringGetKernings(glyphs, size);
  size_t kerning = 0;
  for (const std::shared_ptr<KxMapGlyph>& glyph : *glyphs) {
    if (!glyph) continue;
    // Ink size and extra spacing are in the units of the glyph as rasterised; s brings them to the
    // render size.
    const float s = glyph->GetScaleAdjust(size);
    // Kernings are consumed one per non-null glyph, and glyphs past the end of the list get 0.
    const float kern = kerning < kernings.size() ? kernings[kerning++] : 0.0f;
    // The quad's lower left corner: the glyph's origin is taken off the pen position, and its
    // centre height off the text y.
    const Point3f P((tx + pen) - glyph->GetOrigin(size)[0], ty - glyph->GetCenter(size)[1], 0.0f);
    const float w = float(glyph->GetInkWidth()) * s;
    const float h = float(glyph->GetInkHeight()) * s;
    const Point2f& ll = glyph->GetLowerLeftTexCoord();
    const Point2f& ur = glyph->GetUpperRightTexCoord();
    addVertex(vertices, Point3f(P[0] + w, P[1], 0.0f), Point2f(ur[0], ll[1]));
    addVertex(vertices, Point3f(P[0] + w, P[1] + h, 0.0f), Point2f(ur[0], ur[1]));
    addVertex(vertices, P, Point2f(ll[0], ll[1]));
    addVertex(vertices, P, Point2f(ll[0], ll[1]));
    addVertex(vertices, Point3f(P[0] + w, P[1] + h, 0.0f), Point2f(ur[0], ur[1]));
    addVertex(vertices, Point3f(P[0], P[1] + h, 0.0f), Point2f(ll[0], ur[1]));
    // Kerning is added after the quad, so it moves the next glyph. With the pen at -30, an advance
    // of 12, spacing 2 at scale 0.5 and a kerning of -1, the next pen position is -18.
    pen = static_cast<float>(double(pen) + glyph->GetHorizontalAdvance(size) + spacing * s + kern);
  }
}

// May do the whole build as a side effect, not just report a number.
uint32_t KxMapBillboardLabelBuilder::Count() {
  if (!Build(m_styles)) return 0;
  return static_cast<uint32_t>(m_geometryPtr->size());
}

// True also when the tile or device has gone, as waiting longer could not help; false asks for
// another attempt.
bool KxMapBillboardLabelBuilder::Deliver() {
  const std::shared_ptr<KxMapTile> tile = m_tile.lock();
  if (!tile) return true;
  const std::shared_ptr<Kx::Graphics::RenderInterface> device = m_renderInterface.lock();
  if (!device) return true;
  if (!Build(m_styles)) return false;
  ClearGlyphStrings();
  // Keeps the destructor from clearing strings that another builder of these labels may have asked
  // for since.
  m_delivered = true;
  tile->SetBillboardLabelRenderData(std::make_shared<RenderData>(device, m_segmentsPtr, m_geometryPtr), m_labels,
                                    AnswerTicket());
  // Old objects go first, so that none outlives the geometry it belonged to.
  tile->ClearBillboardLabelCullObjects();
  for (const TextSegment& text : *m_segmentsPtr->texts) tile->AddBillboardLabelCullObject(text.cullObject);
  tile->NoteRefusedLabels(KxMapTile::eLabelKind_Billboard, m_refusals.RefusedRequests());
  return true;
}

// Returns a reference, so the empty answer needs an object that outlives the call: a static one
// without a label, the still empty m_renderData while loading.
const std::shared_ptr<KxMapBillboardLabelBuilder::RenderData>& KxMapBillboardLabelBuilder::GetRenderData() {
  // Never destroyed: the frame may ask while the process exits.
  static const Kx::Foundation::NeverDestroyed<std::shared_ptr<RenderData>> s_none;
  // Once made, the data is final for this builder, and the glyph string cleared below is not asked
  // for again.
  if (m_renderData) return m_renderData;
  if (!m_label) return s_none.Get();
  const std::shared_ptr<KxMapGlyphServer> server = m_glyphServer.lock();
  const std::shared_ptr<Kx::Graphics::RenderInterface> device = m_renderInterface.lock();
  if (server && device) {
    // Repeated on each call until the build succeeds, which also covers a constructor call that
    // found the glyphs not yet loaded.
    AskForGlyphs(*m_label, server, m_params);
    if (Build(m_label, m_params)) {
      m_label->ClearGlyphString();
      m_renderData = std::make_shared<RenderData>(device, m_segmentsPtr, m_geometryPtr, KxMapGpuCopy::Keep);
    }
  }
  return m_renderData;
}

// The pickable is stored even without a cull object, so GetPickable returns it in either case.
void KxMapBillboardLabelBuilder::AttachPickable(const std::shared_ptr<const IKxMapEngine::Pickable>& pickable) {
  m_pickable = pickable;
  // A builder without a label has no cull object to pick.
  if (m_cullObjectPresentation) m_cullObjectPresentation->CullObjectModel()->SetPickable(pickable);
}
