/*
 * Turns a tile's flat labels into glyph quads in one vertex list that all of them share. The
 * constructor asks for the glyphs; each Deliver call then locks the tile and device and calls
 * Build, which answers false until the strings are loaded and then passes the labels once through
 * the derived Build. BuildSplineLabelGeometry places a line label's glyphs, tests their bends,
 * appends the quads and returns the appended range as a Span. Glyph strings sit on the labels, so
 * they must last until the vertices are written.
 */
#include "RenderEngine/Builders/KxMapFlatFeatureLabelBuilder.h"

#include <cassert>
#include <cmath>

#include "RenderEngine/Builders/KxMapFlatLabelBuildData.h"
#include "RenderEngine/Builders/KxMapRenderData.h"
#include "RenderEngine/Builders/KxMapVertexWriters.h"
#include "RenderEngine/Config/KxMapFlatLabelParams.h"
#include "RenderEngine/Config/KxMapStyleParamsFactory.h"
#include "RenderEngine/Config/KxMapStyleParamsUtil.h"
#include "RenderEngine/Culling/KxMapCullObject.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "RenderEngine/Proxy/KxMapLabel.h"
#include "RenderEngine/Text/KxMapGlyph.h"
#include "RenderEngine/Text/KxMapGlyphServer.h"
#include "RenderEngine/Text/KxUnicode.h"
#include "foundation/Log.h"
#include "foundation/Math/poly.h"

using Kx::math::Point2f;
using Kx::math::Point3f;
using Kx::math::Vec3f;

KX_LOG_INIT();

namespace {

// Placement works in double; positions and directions are narrowed only here, when the vertices
// are made.
Point3f ToFloat(const Kx::math::Point3d& p) {
  return Point3f(static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2]));
}

Vec3f ToFloat(const Kx::math::Vec3d& v) {
  return Vec3f(static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]));
}

// Upright copies lean back from the map by 25 degrees, whatever the road's
// direction: +Z tilted about X towards +Y.
const Vec3f kUprightNormal(0.0f, std::sin(25.0f * float(M_PI) / 180.0f), std::cos(25.0f * float(M_PI) / 180.0f));

}  // namespace

// The topic is constructed on first use, so it is ready whichever unit logs first.
Kx::Foundation::Topic& KxMapFlatFeatureLabelBuilder::LabelTopic() {
  static Kx::Foundation::Topic topic("KxMapFlatLabelBuildData");
  return topic;
}

KxMapFlatFeatureLabelBuilder::KxMapFlatFeatureLabelBuilder(
    std::weak_ptr<Kx::Graphics::RenderInterface>& renderInterface, const std::shared_ptr<KxMapTile>& tile, float zoom,
    const std::shared_ptr<KxMapGlyphServer>& glyphServer, const std::shared_ptr<KxMapFlatLabelBuildData>& buildData,
    const BoundingBoxDisplayConfig& boundingBoxConfig, const std::shared_ptr<KxMapStyleParamsFactory>& styles)
    : m_glyphServer(glyphServer),
      m_zoom(zoom),
      m_renderInterface(renderInterface),
      m_tile(tile),
      m_buildData(buildData),
      m_boundingBoxConfig(boundingBoxConfig) {
  BuildGlyphStrings(styles);
}

// Dropped before it delivered (its tile gone, its package refused): the
// glyphs it asked for go back to the atlas. Another builder waiting on the
// same labels asks for them again.
KxMapFlatFeatureLabelBuilder::~KxMapFlatFeatureLabelBuilder() {
  if (!m_delivered) ClearGlyphStrings();
}

unsigned KxMapFlatFeatureLabelBuilder::Level() const { return KxMapStyleParamsUtil::TruncateToUnsigned(m_zoom); }

bool KxMapFlatFeatureLabelBuilder::ShowCulled() const { return m_buildData && m_buildData->showCulledLabels; }

bool KxMapFlatFeatureLabelBuilder::VerticalLabelsEnabled() const {
  return m_buildData && m_buildData->verticalLabelsEnabled;
}

void KxMapFlatFeatureLabelBuilder::BuildGlyphStrings(const std::shared_ptr<KxMapStyleParamsFactory>& styles) {
  if (!m_buildData || !m_buildData->labels || !styles) return;
  const std::deque<std::shared_ptr<KxMapLabel> >& labels = *m_buildData->labels;
  m_refusals.Resize(labels.size());
  for (size_t i = 0; i < labels.size(); ++i) {
    const std::shared_ptr<KxMapLabel>& label = labels[i];
    // A label that already has a string is left alone, whether this builder or another one asked
    // for it. Refusals are kept by the label's index in the deque, so its order must not change
    // while the builder lives.
    if (!label || label->GlyphString() || m_refusals.Refused(i)) continue;
    const std::shared_ptr<KxMapGlyphServer> server = m_glyphServer.lock();
    if (!server) continue;
    const KxMapFlatLabelParams params = styles->GetFlatLabelParams(label->StyleKey(), Level());
    // Refused labels are asked again by a later rebuild, once the atlas
    // could hold them, not by every build attempt of this one.
    const KxMapGlyphRequest request{label->UnicodeString(), params.GetFontFace(),
                                    eKxMapFontStyle(params.GetFontFaceStyle()),
                                    static_cast<unsigned>(params.GetFontSize())};
    m_refusals.Ask(i, request, [&] {
      return label->BuildGlyphString(server, request.face, request.style, request.fontSize,
                                     static_cast<unsigned>(params.GetFontHaloSize()));
    });
  }
}

bool KxMapFlatFeatureLabelBuilder::RefusedLabels() const { return m_refusals.Any(); }

void KxMapFlatFeatureLabelBuilder::NoteRefusals(KxMapTile& tile, unsigned kind) const {
  tile.NoteRefusedLabels(KxMapTile::eLabelKind(kind), m_refusals.RefusedRequests());
}

void KxMapFlatFeatureLabelBuilder::ClearGlyphStrings() {
  if (!m_buildData || !m_buildData->labels) return;
  for (const std::shared_ptr<KxMapLabel>& label : *m_buildData->labels) {
    if (label) label->ClearGlyphString();
  }
}

bool KxMapFlatFeatureLabelBuilder::Build(const std::shared_ptr<KxMapTile>& tile,
                                         const std::shared_ptr<KxMapStyleParamsFactory>& styles) {
  // Both pointers are set together below and mark the build as done, so a repeated call appends
  // nothing twice.
  if (m_segments && m_vertices) return true;
  const bool hasLabels = m_buildData && m_buildData->labels;
  if (hasLabels) {
    // Glyphs another builder of these labels released since are asked for
    // again. A label refused a cell counts as loaded and builds nothing.
    BuildGlyphStrings(styles);
    // Returning here leaves m_segments and m_vertices null, so the next call starts over and no
    // label is built before the others are ready.
    for (const std::shared_ptr<KxMapLabel>& label : *m_buildData->labels) {
      if (label && !KxMapGlyphStringIsLoaded(label->GlyphString())) return false;
    }
  }
  // Created even when there are no labels, so that an empty build also counts as done and has
  // lists to deliver.
  m_segments = std::make_shared<Segments>();
  m_vertices = std::make_shared<std::vector<VertexType> >();
  if (!hasLabels) return true;
  assert(styles && "styleFactory");
  if (!styles) return true;
  // The style level is the one BuildGlyphStrings used, so the geometry is laid out with the same
  // parameters the glyphs were asked with.
  for (const std::shared_ptr<KxMapLabel>& label : *m_buildData->labels) {
    if (label) Build(styles->GetFlatLabelParams(label->StyleKey(), Level()), tile, *label);
  }
  return true;
}

bool KxMapFlatFeatureLabelBuilder::Deliver() {
  const std::shared_ptr<KxMapTile> tile = m_tile.lock();
  // True without m_delivered ends the package with nothing handed over, and the destructor then
  // clears the glyph strings. False, further down, means that glyphs are still loading.
  if (!tile) return true;
  const std::shared_ptr<Kx::Graphics::RenderInterface> device = m_renderInterface.lock();
  if (!device) return true;
  if (!Build(tile, tile->StyleParamsFactory())) return false;
  // The vertices already hold their texture coordinates, so the strings can go now. Setting
  // m_delivered keeps the destructor from clearing them a second time, when another builder may
  // have asked for them again.
  ClearGlyphStrings();
  m_delivered = true;
  SetTileData(tile, std::make_shared<KxMapRenderData<KxMapFlatFeatureLabelBuilder> >(device, m_segments, m_vertices),
              m_buildData);
  return true;
}

uint32_t KxMapFlatFeatureLabelBuilder::Count() {
  return m_vertices ? static_cast<uint32_t>(m_vertices->size()) : 0u;
}

KxMapFlatFeatureLabelBuilder::Span KxMapFlatFeatureLabelBuilder::BuildSplineLabelGeometry(
    const KxMapFlatLabelParams& params, const KxMapLabel& label, const Spline& spline,
    eSplineLabelDirection direction, bool upright) {
  const KxMapGlyphString glyphs = label.GlyphString();
  if (!glyphs || glyphs->empty()) return Span();
  if (spline.empty()) {
    KX_LOG(LabelTopic(), Kx::Foundation::LogLevel_Warning)
        << "BuildSplineLabel: culling: \"" << glyphs << "\": no spline provided";
    return Span();
  }
  const unsigned fontSize = KxMapStyleParamsUtil::TruncateToUnsigned(params.GetRenderSize());
  // Each zoom step doubles the label's size in the line's units: zoom 3 gives 8, zoom 4 gives 16.
  const float scale = std::pow(2.0f, m_zoom);
  const double spacing = params.GetTextOverallSpace();
  Placements placements =
      PlaceGlyphs(label, spline, fontSize, scale, direction, spacing, params.LengthLimitRatio());
  // Done before the bend tests, so that they judge the letters as they will be drawn, with joined
  // runs already straight.
  if (params.ReshapeContextual()) ReshapingForContextualGlyphs(placements, fontSize, scale, direction);
  if (placements.empty()) return Span();

  Span span;
  const std::pair<bool, bool> bends =
      TooKinkyOrWindy(placements, m_buildData->maxCurveAngle, m_buildData->maxCurveAngleRange);
  if (!ShowCulled()) {
    // Nothing has been appended yet, so the rejected copy leaves no vertices behind and its
    // default span has first equal to end.
    if (bends.first || bends.second) return Span();
    span.debugColor = KxMapColor(0, 0, 0, 255);
  } else {
    // Green for a kink, blue for winding; the test stops at the first, so
    // never both.
    span.culled = bends.first || bends.second;
    span.debugColor = KxMapColor(0, bends.first ? 255 : 0, bends.second ? 255 : 0, 255);
  }
  span.first = static_cast<uint32_t>(m_vertices->size());

  const bool horizontal = Horizontal(direction);
  // Stacked glyphs share one centre line across the road.
  float cx = 0;
  // Averages the glyph centres, skipping null glyphs: centres at 4 and 6 give a line at 5, where
  // both a narrow and a wide letter are centred.
  if (!horizontal) {
    size_t count = 0;
    for (const GlyphPlacement& p : placements) {
      if (!p.glyph) continue;
      cx += p.glyph->GetCenter(fontSize)[0];
      ++count;
    }
    if (count != 0) cx /= float(count);
  }

  for (const GlyphPlacement& placement : placements) {
    if (!placement.glyph) continue;
    const KxMapGlyph& glyph = *placement.glyph;
    const Vec3f t = ToFloat(placement.direction);
    const Point3f p = ToFloat(placement.position);
    // The flat normal is the writing direction turned a quarter left: (1, 0, 0) gives (0, 1, 0).
    const Vec3f n = upright ? kUprightNormal : Vec3f(Kx::math::normalize(Vec3f(-t[1], t[0], 0.0f)));
    // X and Y are the glyph's own right and up. Stacked text has its up against the writing
    // direction: with t = (0, -1, 0), X is (1, 0, 0) and Y is (0, 1, 0), so each letter stands
    // upright below the one before.
    const Vec3f X = horizontal ? t : n;
    const Vec3f Y = horizontal ? n : Vec3f(-t);
    const Point2f origin = glyph.GetOrigin(fontSize);
    // A flat label is centred across its road, an upright one stands on its
    // baseline.
    const float ox = horizontal ? origin[0] : cx;
    const float oy = horizontal && !upright ? glyph.GetCenter(fontSize)[1] : origin[1];
    // P is the quad's lower left corner, moved back so that the glyph's point (ox, oy) lands on
    // the placement.
    const Point3f P = p - (X * (scale * ox) + Y * (scale * oy));
    const float s = glyph.GetScaleAdjust(fontSize);
    // Origin and centre are asked for at the font size, but the ink size is not, so it also takes
    // the glyph's scale adjustment.
    const Vec3f W = X * (float(glyph.GetInkWidth()) * scale * s);
    const Vec3f H = Y * (float(glyph.GetInkHeight()) * scale * s);
    const Point2f& ll = glyph.GetLowerLeftTexCoord();
    const Point2f& ur = glyph.GetUpperRightTexCoord();
    // Two triangles, both counter-clockwise seen with X to the right and Y up, sharing the
    // diagonal from lower left to upper right. Null glyphs were skipped, so the span holds six
    // vertices for each glyph drawn.
    addVertex(*m_vertices, Point3f(P + W), Point2f(ur[0], ll[1]));
    addVertex(*m_vertices, Point3f(P + W + H), Point2f(ur[0], ur[1]));
    addVertex(*m_vertices, P, Point2f(ll[0], ll[1]));
    addVertex(*m_vertices, Point3f(P + H), Point2f(ll[0], ur[1]));
    addVertex(*m_vertices, P, Point2f(ll[0], ll[1]));
    addVertex(*m_vertices, Point3f(P + W + H), Point2f(ur[0], ur[1]));
  }
  span.end = static_cast<uint32_t>(m_vertices->size());

  const float length = LabelLength(glyphs, fontSize, scale, spacing, direction);
  // The sign of the half length reverses the chord for text that runs against the line. On a line
  // of length 100, a label of length 40 spans 30 to 70; read backwards, its half length is -20 and
  // the chord runs from 70 to 30.
  span.up = CalculateLabelUp(spline, static_cast<float>(Kx::math::linearSplineLength(spline) * 0.5),
                             length * 0.5f * AlongAgainst(direction), direction);
  return span;
}

// Horizontal text is measured by its width and stacked text by its height. PlaceGlyphs uses the
// same measure for its length limit, so the two must stay in step.
float KxMapFlatFeatureLabelBuilder::LabelLength(const KxMapGlyphString& glyphs, unsigned fontSize, float scale,
                                                double spacing, eSplineLabelDirection direction) {
  return static_cast<float>(scale * (Horizontal(direction) ? KxMapGlyphStringGetWidth(glyphs, fontSize, spacing)
                                                           : KxMapGlyphStringGetHeight(glyphs, fontSize, spacing)));
}

void KxMapFlatFeatureLabelBuilder::AttachBoundingBoxes(
    KxMapCullObject& object, const std::shared_ptr<std::vector<BoundingBoxVertex> >& outline) const {
  if (!m_boundingBoxConfig.m_showBoundingBoxForFlatFeature) return;
  // The outline is drawn from its own buffer, which needs a live device; without one the object
  // simply gets no outline.
  const std::shared_ptr<Kx::Graphics::RenderInterface> device = m_renderInterface.lock();
  if (device) object.SetStaticBoundingBoxVBO(std::make_shared<KxMapVBO<BoundingBoxVertex> >(device, outline));
}

void KxMapFlatFeatureLabelBuilder::AddRectTriangles(std::vector<BoundingBoxVertex>& outline,
                                                    const Kx::math::OrientedBoundingRect<float>& rect,
                                                    const KxMapColor& color) {
  // The corners go round the rectangle in order, so 0, 1, 2 and 0, 2, 3 meet along the diagonal
  // from corner 0 to corner 2 and cover it without overlap.
  const Point3f corners[4] = {Point3f(rect.center - rect.u - rect.v), Point3f(rect.center + rect.u - rect.v),
                              Point3f(rect.center + rect.u + rect.v), Point3f(rect.center - rect.u + rect.v)};
  for (const int i : {0, 1, 2, 0, 2, 3}) addVertex(outline, corners[i], color);
}
