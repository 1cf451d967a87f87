/*
 * Turns a tile's labels into textured glyph quads plus the data needed to cull them. The
 * constructor starts the base class's build; the per-label Build turns away unsuitable labels,
 * picks a centre and hands over to BuildPointLabel. That breaks the text into lines, cuts the
 * label's glyphs to match and lets BuildPointLabelGeometry append the quads. Labels share one
 * vertex list, and a segment finds its own quads there by start and count, so vertices may only be
 * appended. SetTileData finally gives the tile the render data and the cull objects held by its
 * segments.
 */
#include "RenderEngine/Builders/KxMapPointLabelBuilder.h"

#include <cstdlib>

#include "RenderEngine/Builders/KxMapBillboardLabelBuilder.h"
#include "RenderEngine/Builders/KxMapRenderData.h"
#include "RenderEngine/Builders/KxMapVertexWriters.h"
#include "RenderEngine/Config/KxMapFlatLabelParams.h"
#include "RenderEngine/Config/KxMapStyleParamsUtil.h"
#include "RenderEngine/Culling/KxMapCullObject.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "RenderEngine/Proxy/KxMapLabel.h"
#include "RenderEngine/Text/KxMapGlyph.h"
#include "RenderEngine/Text/KxUnicode.h"
#include "foundation/Log.h"
#include "foundation/Math/poly.h"

using Kx::Foundation::LogLevel_Warning;
using Kx::math::Point2f;
using Kx::math::Point3f;

namespace {

// Lines of a label are broken before they reach this many characters.
constexpr int kMaxCharsPerLine = 14;
// The distance of neighbouring lines, in render sizes.
constexpr double kLinePitch = 1.3;

}  // namespace

KxMapPointLabelBuilder::KxMapPointLabelBuilder(std::weak_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                                               const std::shared_ptr<KxMapTile>& tile,
                                               const std::shared_ptr<KxMapGlyphServer>& glyphServer,
                                               const std::shared_ptr<KxMapFlatLabelBuildData>& buildData,
                                               const BoundingBoxDisplayConfig& boundingBoxConfig,
                                               const std::shared_ptr<KxMapStyleParamsFactory>& styles)
    : KxMapFlatFeatureLabelBuilder(renderInterface, tile, static_cast<float>(tile->GetZoomLevel()), glyphServer,
                                   buildData, boundingBoxConfig, styles) {
  // Called from this body and not from the base constructor, because virtual calls made while the
  // base is being constructed would not reach this class's overrides.
  Build(tile, tile->StyleParamsFactory());
}

void KxMapPointLabelBuilder::SetTileData(
    const std::shared_ptr<KxMapTile>& tile,
    const std::shared_ptr<KxMapRenderData<KxMapFlatFeatureLabelBuilder> >& renderData,
    const std::shared_ptr<KxMapFlatLabelBuildData>& buildData) {
  tile->SetPointLabelRenderData(renderData, buildData, AnswerTicket());
  // Cleared before the loop adds the new objects, so that a repeated delivery does not pile up on
  // the earlier one.
  tile->ClearPointLabelCullObjects();
  for (const std::shared_ptr<Segment>& segment : renderData->GetSegments()) {
    tile->AddPointLabelCullObject(segment->cullObject);
  }
  NoteRefusals(*tile, KxMapTile::eLabelKind_Point);
}

void KxMapPointLabelBuilder::Build(const KxMapFlatLabelParams& params, const std::shared_ptr<KxMapTile>& tile,
                                   const KxMapLabel& label) {
  if (params.GetStyle() != "flat_point") {
    KX_LOG(LabelTopic(), LogLevel_Warning) << "KxMapPointLabelBuilder: label style " << label.StyleKey() << " is \""
                                           << params.GetStyle() << "\", not \"flat_point\"; the label is skipped";
    return;
  }
  // Tested before the bounds are taken, as an empty list has no middle.
  if (label.Points().empty()) {
    KX_LOG(LabelTopic(), LogLevel_Warning)
        << "KxMapFlatFeatureLabelBuilder(\"" << label.GlyphString()
        << "\"): invalid spline specified for point label. Point count: " << label.Points().size();
    return;
  }
  // The middle of the bounding box, not the mean of the points: x values 0, 1 and 10 give 5,
  // however the points are spread between the ends.
  const auto bounds = Kx::math::FindBounds(label.Points());
  BuildPointLabel(params, tile, label, Kx::math::midpoint(bounds.first, bounds.second));
}

KxMapGlyphString KxMapPointLabelBuilder::LineGlyphs(const KxMapLabel& label,
                                                    const std::deque<std::basic_string<unsigned int> >& lines,
                                                    size_t line) {
  const KxMapGlyphString& glyphs = label.GlyphString();
  // Lines are cut by character position, which fits the glyphs only while there is exactly one
  // entry per character. On a mismatch the line gets no glyphs rather than the wrong ones.
  if (!glyphs || glyphs->size() != label.UnicodeString().size()) return nullptr;
  // Lines are the text's runs between the break spaces, which they drop:
  // each starts one character after the end of the one before.
  size_t first = 0;
  for (size_t i = 0; i < line; ++i) first += lines[i].size() + 1;
  const size_t count = lines[line].size();
  if (first + count > glyphs->size()) return nullptr;
  return std::make_shared<std::deque<std::shared_ptr<KxMapGlyph> > >(glyphs->begin() + first,
                                                                     glyphs->begin() + first + count);
}

std::deque<std::basic_string<unsigned int> > KxMapPointLabelBuilder::LineBreak(
    const std::basic_string<unsigned int>& text, int maxChars) {
  const int len = static_cast<int>(text.size());
  // The number of breaks wanted. A limit of zero or less gives none, which also avoids dividing by
  // zero.
  const int k = maxChars > 0 ? len / maxChars : 0;
  if (k == 0) return {text};

  // The space nearest to each of k evenly spread targets (the first of
  // equally near ones), then the end.
  const int step = len / (k + 1);
  std::deque<int> breaks;
  for (int j = 1; j <= k; ++j) {
    const int target = j * step;
    int best = -1;
    for (int i = 0; i < len; ++i) {
      // The strict comparison keeps the earlier of two equally near spaces. With 15 characters and
      // a limit of 14, "North Sea Canal" has one target at 15 / 2 = 7; the spaces at 5 and 9 are
      // both 2 away, so 5 wins.
      if (text[i] == 0x20 && (best < 0 || std::abs(i - target) < std::abs(best - target))) best = i;
    }
    if (best >= 0) breaks.push_back(best);
  }
  breaks.push_back(len);

  std::deque<std::basic_string<unsigned int> > lines;
  int previous = -1;
  for (const int at : breaks) {
    // Neighbouring targets can choose the same space. Targets rise, so equal breaks stand next to
    // each other and comparing with the previous one is enough.
    if (at == previous) continue;
    lines.push_back(text.substr(static_cast<size_t>(previous + 1), static_cast<size_t>(at - previous - 1)));
    previous = at;
  }
  return lines;
}

void KxMapPointLabelBuilder::BuildPointLabel(const KxMapFlatLabelParams& params,
                                             const std::shared_ptr<KxMapTile>& tile, const KxMapLabel& label,
                                             const Kx::math::Point3<double>& centre) {
  const std::shared_ptr<KxMapGlyphServer> server = GlyphServer().lock();
  if (!server) return;
  std::vector<VertexType>& vertices = *GetVertices();
  const auto start = static_cast<uint32_t>(vertices.size());

  const std::deque<std::basic_string<unsigned int> > lines = LineBreak(label.UnicodeString(), kMaxCharsPerLine);
  // Truncated the same way as in BuildPointLabelGeometry, so the width measured here belongs to
  // the quads drawn there.
  const unsigned size = KxMapStyleParamsUtil::TruncateToUnsigned(params.GetRenderSize());
  const double pitch = kLinePitch * size;
  // At size 20 the pitch is 26; two lines give a half block of 13, placing them 13 above and 13
  // below the text y. A single line gives 0.
  const double halfBlock = pitch * double(lines.size() - 1) * 0.5;
  for (size_t i = 0; i < lines.size(); ++i) {
    // Each line draws its part of the label's own glyphs, which are loaded
    // and which the segment holds while they are drawn; a label refused a
    // cell draws none.
    const KxMapGlyphString glyphs = LineGlyphs(label, lines, i);
    const double width = KxMapGlyphStringGetWidth(glyphs, size, params.GetTextOverallSpace());
    BuildPointLabelGeometry(glyphs, params, vertices, pitch * double(i), width * 0.5, halfBlock);
  }
  const auto count = static_cast<uint32_t>(vertices.size()) - start;
  // A label without quads gets neither cull object nor segment.
  if (count == 0) return;

  // Spans the quads of all the label's lines, so the lines are culled as one.
  const Kx::math::OrientedBoundingRect<float> rect = KxMapFindBoundingRect(vertices, start, count);
  const auto object = std::make_shared<KxMapFlatPointCullObject>(
      tile->GetOrigin() + Kx::math::toVec(centre), static_cast<float>(params.GetPriority()),
      params.GetCullImmunityGroupName());
  object->SetTileSpecific(tile->GetTileId().GetQuadCoord());
  object->SetDrawnWithText(KxMapCullObject::eText_2D);
  object->SetProjectionStyle(params.ShowInMapProjection());
  object->AddRect(rect);
  object->SetCheckSum(KxMapCRC::OfText(label.UnicodeString()));
  object->SetTransitionType(params.GetAnimationType());
  object->SetTransitionDuration(static_cast<float>(params.GetAnimationTime()));
  object->SetCullRanges({0.0, 90.0});
  object->SetUpVector(Kx::math::Vec3<float>(0.0f, 1.3f * params.GetRenderSize(), 0.0f));
  object->SetAlwaysShow(params.AlwaysVisible());
  object->SetCullDistance(params.GetCullDistance());

  auto outline = std::make_shared<std::vector<BoundingBoxVertex> >();
  AddRectTriangles(*outline, rect, BoundingBoxConfig().m_optimizedBoxColor);
  AttachBoundingBoxes(*object, outline);

  // Keeps the label's whole glyph string, not the per-line cuts, and shares the cull object that
  // SetTileData later hands to the tile.
  GetSegments()->push_back(std::make_shared<Segment>(
      Segment{label.GlyphString(), params.GetTextColor(), params.GetOutlineColor(), start, count, object}));
}

void BuildPointLabelGeometry(const KxMapGlyphString& glyphString, const KxMapFlatLabelParams& params,
                             std::vector<KxMapFlatFeatureLabelBuilder::VertexType>& vertices, double lineOffset,
                             double halfWidth, double halfBlock) {
  if (!glyphString) {
    KX_LOG(KxMapFlatFeatureLabelBuilder::LabelTopic(), LogLevel_Warning)
        << "Empty glyph string!  Point label will be missing!";
    return;
  }
  const unsigned size = KxMapStyleParamsUtil::TruncateToUnsigned(params.GetRenderSize());
  const float tx = static_cast<float>(params.GetTextX());
  const float ty = static_cast<float>(params.GetTextY());
  const double spacing = params.GetTextOverallSpace();
  const std::vector<float> kernings = KxMapGlyphStringGetKernings(glyphString, size);
  size_t kerning = 0;
  float pen = 0;
  for (const std::shared_ptr<KxMapGlyph>& glyph : *glyphString) {
    if (!glyph) continue;
    const float s = glyph->GetScaleAdjust(size);
    // The index moves on only for glyphs that are present, so null entries use up no kerning; past
    // the end of the list the kerning is 0.
    const float kern = kerning < kernings.size() ? kernings[kerning++] : 0.0f;
    const Point2f origin = glyph->GetOrigin(size);
    const Point3f base(static_cast<float>((tx + pen) - halfWidth), static_cast<float>((ty + halfBlock) - lineOffset),
                       0.0f);
    const Point3f P(base[0] - origin[0], base[1] - glyph->GetCenter(size)[1], 0.0f);
    const float w = float(glyph->GetInkWidth()) * s;
    const float h = float(glyph->GetInkHeight()) * s;
    const Point2f& ll = glyph->GetLowerLeftTexCoord();
    const Point2f& ur = glyph->GetUpperRightTexCoord();
    // Two triangles sharing the diagonal from lower left to upper right, both wound the same way.
    addVertex(vertices, Point3f(P[0] + w, P[1], 0.0f), Point2f(ur[0], ll[1]));
    addVertex(vertices, Point3f(P[0] + w, P[1] + h, 0.0f), Point2f(ur[0], ur[1]));
    addVertex(vertices, P, Point2f(ll[0], ll[1]));
    addVertex(vertices, P, Point2f(ll[0], ll[1]));
    addVertex(vertices, Point3f(P[0] + w, P[1] + h, 0.0f), Point2f(ur[0], ur[1]));
    addVertex(vertices, Point3f(P[0], P[1] + h, 0.0f), Point2f(ll[0], ur[1]));
    // The spacing is scaled by the glyph's own factor, the kerning is added as it is: advance 10,
    // spacing 2, scale 0.5 and kerning -1 move the pen by 10 + 1 - 1 = 10.
    pen = static_cast<float>(double(pen) + glyph->GetHorizontalAdvance(size) + spacing * s + kern);
  }
}
