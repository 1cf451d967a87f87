/*
 * Turns each line label into several glyph-quad copies, one per reading direction, and pairs every
 * non-empty copy with a cull object. The per-label Build picks the set of directions; for each one
 * the geometry call returns a Span of the shared vertex list, which CreateCullObject measures and
 * records as a segment. A segment holds both the vertex range to draw and the cull object that
 * governs it, so SetTileData can register the objects with the tile straight from the finished
 * segments. The helpers at the top work out the tightest rectangle around a slanted label.
 */
#include "RenderEngine/Builders/KxMapFlatLabelBuilder.h"

#include <cassert>
#include <cmath>
#include <vector>

#include "RenderEngine/Builders/KxMapBillboardIconBuilder.h"
#include "RenderEngine/Builders/KxMapFlatLabelBuildData.h"
#include "RenderEngine/Builders/KxMapRenderData.h"
#include "RenderEngine/Builders/KxMapVertexWriters.h"
#include "RenderEngine/Config/KxMapFlatLabelParams.h"
#include "RenderEngine/Culling/KxMapCullObject.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "RenderEngine/Proxy/KxMapLabel.h"
#include "RenderEngine/Text/KxUnicode.h"
#include "foundation/Log.h"
#include "foundation/Math/OrientedBoundingBox.h"

using Kx::math::OrientedBoundingRect;
using Kx::math::Point3f;
using Kx::math::Vec3f;

namespace {

using Rect = OrientedBoundingRect<float>;

Point3f PositionOf(const KxMapFlatFeatureLabelBuilder::VertexType& v) {
  return Point3f(v.GetCoord(0), v.GetCoord(1), v.GetCoord(2));
}

// Z is dropped, so this is the area in the tile plane. The cross product is signed by the order of
// the sides, hence fabs. Results serve only for comparison with one another.
float Area(const Rect& rect) { return std::fabs(Kx::math::cross(Kx::math::noZ(rect.u), Kx::math::noZ(rect.v))); }

// Turns d (a unit vector) onto +X about the Z axis, or back.
Vec3f Rotate(const Vec3f& d, const Vec3f& p, bool back) {
  // Flipping the sign of the sine inverts the turn. With d = (0, 1), the point (0, 2) turns to (2,
  // 0), and with back set (2, 0) returns to (0, 2). The round trip keeps lengths only while d lies
  // in the XY plane, because p's Z passes through untouched.
  const float s = back ? -d[1] : d[1];
  return Vec3f(d[0] * p[0] + s * p[1], -s * p[0] + d[0] * p[1], p[2]);
}

// The rectangle of the positions aligned with the unit direction d: the
// bounds of the positions turned onto d's frame, turned back.
Rect AlignedRect(const std::vector<KxMapFlatFeatureLabelBuilder::BoundingBoxVertex>& outline, const Vec3f& d) {
  std::vector<KxMapFlatFeatureLabelBuilder::BoundingBoxVertex> turned;
  turned.reserve(outline.size());
  for (const auto& v : outline) {
    // The colour is a filler: the turned vertices exist only to be measured and are discarded on
    // return.
    addVertex(turned, Kx::math::toPoint(Rotate(d, Vec3f(v.GetCoord(0), v.GetCoord(1), v.GetCoord(2)), false)),
              KxMapColor());
  }
  const auto bounds = KxMapFindBounds(turned, 0, static_cast<unsigned>(turned.size()));
  const Rect rect(bounds.first, bounds.second);
  // The turn is about the origin, not the rectangle's centre, so the centre has to be turned back
  // along with both side vectors.
  return Rect(Kx::math::toPoint(Rotate(d, Kx::math::toVec(rect.center), true)), Rotate(d, rect.u, true),
              Rotate(d, rect.v, true));
}

// Ends the cull object's name, to tell a label's copies apart by direction. Flat and upright
// copies of one direction get the same suffix.
const char* Suffix(KxMapFlatFeatureLabelBuilder::eSplineLabelDirection direction) {
  switch (direction) {
    case KxMapFlatFeatureLabelBuilder::eSplineLabelDirection_Up:
      return "_U";
    case KxMapFlatFeatureLabelBuilder::eSplineLabelDirection_Right:
      return "_R";
    case KxMapFlatFeatureLabelBuilder::eSplineLabelDirection_Down:
      return "_D";
    case KxMapFlatFeatureLabelBuilder::eSplineLabelDirection_Left:
      return "_L";
  }
  return "";
}

}  // namespace

KxMapFlatLabelBuilder::KxMapFlatLabelBuilder(std::weak_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                                             const std::shared_ptr<KxMapTile>& tile,
                                             const std::shared_ptr<KxMapGlyphServer>& glyphServer,
                                             const std::shared_ptr<KxMapFlatLabelBuildData>& buildData,
                                             const BoundingBoxDisplayConfig& boundingBoxConfig,
                                             const std::shared_ptr<KxMapStyleParamsFactory>& styles)
    : KxMapFlatFeatureLabelBuilder(renderInterface, tile, tile->GetRequestedTextZoomLevel(), glyphServer, buildData,
                                   boundingBoxConfig, styles) {
  // Called here rather than left to the base constructor: virtual calls made while the base is
  // under construction would not reach this class's overrides of Build and SetTileData.
  Build(tile, tile->StyleParamsFactory());
}

void KxMapFlatLabelBuilder::SetTileData(
    const std::shared_ptr<KxMapTile>& tile,
    const std::shared_ptr<KxMapRenderData<KxMapFlatFeatureLabelBuilder> >& renderData,
    const std::shared_ptr<KxMapFlatLabelBuildData>& buildData) {
  tile->SetFlatLabelRenderData(renderData, buildData, Zoom(), AnswerTicket());
  // Clearing comes before the loop so that objects of the replaced build do not stay beside the
  // new ones.
  tile->ClearFlatLabelCullObjects();
  for (const std::shared_ptr<Segment>& segment : renderData->GetSegments()) {
    tile->AddFlatLabelCullObject(segment->cullObject);
  }
  NoteRefusals(*tile, KxMapTile::eLabelKind_Flat);
}

void KxMapFlatLabelBuilder::Build(const KxMapFlatLabelParams& params, const std::shared_ptr<KxMapTile>& tile,
                                  const KxMapLabel& label) {
  if (params.GetStyle() != "flat_feature") {
    KX_LOG(LabelTopic(), Kx::Foundation::LogLevel_Warning)
        << "KxMapFlatLabelBuilder: label style " << label.StyleKey() << " is \"" << params.GetStyle()
        << "\", not \"flat_feature\"; the label is skipped";
    return;
  }
  // The vertical-label setting is consulted only on the two-way path; a four-way label gets no
  // upright copies.
  if (params.LabelFourWays()) {
    BuildSplineLabelFourWays(params, tile, label);
  } else {
    BuildSplineLabelTwoWays(params, tile, label);
  }
}

void KxMapFlatLabelBuilder::BuildSplineLabelTwoWays(const KxMapFlatLabelParams& params,
                                                    const std::shared_ptr<KxMapTile>& tile, const KxMapLabel& label) {
  struct Copy {
    eSplineLabelDirection direction;
    bool upright;
    std::pair<double, double> range;
  };
  const Copy copies[] = {
      {eSplineLabelDirection_Right, false, {0.0, 90.0}},
      {eSplineLabelDirection_Left, false, {0.0, 90.0}},
      {eSplineLabelDirection_Right, true, {0.0, 45.0}},
      {eSplineLabelDirection_Left, true, {0.0, 45.0}},
  };
  for (const Copy& copy : copies) {
    // Leaving the loop is enough because the upright rows come last. A flat row placed after them
    // would be lost whenever vertical labels are disabled.
    if (copy.upright && !VerticalLabelsEnabled()) break;
    const Span span = BuildSplineLabelGeometry(params, label, label.Points(), copy.direction, copy.upright);
    CreateCullObject(params, tile, label, span, copy.range, copy.direction, copy.upright);
  }
}

void KxMapFlatLabelBuilder::BuildSplineLabelFourWays(const KxMapFlatLabelParams& params,
                                                     const std::shared_ptr<KxMapTile>& tile,
                                                     const KxMapLabel& label) {
  for (const eSplineLabelDirection direction : {eSplineLabelDirection_Up, eSplineLabelDirection_Right,
                                                eSplineLabelDirection_Down, eSplineLabelDirection_Left}) {
    // Four directions share the work of two, so each takes a range of 45 where the flat two-way
    // copies take 90.
    const Span span = BuildSplineLabelGeometry(params, label, label.Points(), direction, false);
    CreateCullObject(params, tile, label, span, {0.0, 45.0}, direction, false);
  }
}

void KxMapFlatLabelBuilder::CreateCullObject(const KxMapFlatLabelParams& params,
                                             const std::shared_ptr<KxMapTile>& tile, const KxMapLabel& label,
                                             const Span& span, const std::pair<double, double>& cullRange,
                                             eSplineLabelDirection direction, bool upright) {
  const uint32_t count = span.end - span.first;
  // An empty span leaves neither object nor segment. The corner reads further down rely on at
  // least one quad being present.
  if (count == 0) return;
  // Six vertices, two triangles, make one glyph quad; the loop below steps by that number and
  // would straddle quads otherwise.
  assert(count % 6 == 0 && "count % 6 == 0");

  const auto object = std::make_shared<KxMapTileCullObject>(tile, static_cast<float>(params.GetPriority()),
                                                            params.GetCullImmunityGroupName());
  object->SetTileSpecific(tile->GetTileId().GetQuadCoord());
  object->SetDrawnWithText(KxMapCullObject::eText_2D);
  // Line labels take part in culling only in the 2D projection.
  object->SetProjectionStyle(eKxMapProjectionStyle_2D);
  // Depends on the text alone, so all copies of a label carry the same checksum.
  object->SetCheckSum(KxMapCRC::OfText(label.UnicodeString()));
  object->SetTransitionType(params.GetAnimationType());
  object->SetTransitionDuration(static_cast<float>(params.GetAnimationTime()));
  object->SetCullRanges(cullRange);
  object->SetUpVector(span.up);
  object->SetAlwaysShow(params.AlwaysVisible());
  object->SetCullDistance(params.GetCullDistance());

  // Each glyph quad grown by the cull bounds scale about its own centre, in
  // the debug outline's first colour.
  const std::vector<VertexType>& vertices = *GetVertices();
  const float k = static_cast<float>(params.GetCullBoundsScale());
  auto outline = std::make_shared<std::vector<BoundingBoxVertex> >();
  for (uint32_t i = span.first; i < span.end; i += 6) {
    // The first four vertices of a quad are its distinct corners; the remaining two repeat corners
    // 2 and 1.
    const Point3f corners[4] = {PositionOf(vertices[i]), PositionOf(vertices[i + 1]), PositionOf(vertices[i + 2]),
                                PositionOf(vertices[i + 3])};
    Vec3f centroid;
    for (const Point3f& c : corners) centroid += Kx::math::toVec(c);
    const Point3f m = Kx::math::toPoint(centroid * 0.25f);
    for (const int c : {0, 1, 2, 3, 2, 1}) {
      // A scale of 1 keeps the corner; at 1.5 a corner 2 units from the centre moves out to 3.
      addVertex(*outline, Point3f(m + (corners[c] - m) * k), BoundingBoxConfig().m_labelBoxColor);
    }
  }
  // Must be taken before the debug rectangles are appended to the same outline, or they would be
  // measured too. The same holds for AlignedRect.
  const auto bounds = KxMapFindBounds(*outline, 0, static_cast<unsigned>(outline->size()));

  if (!upright) {
    // Rectangle B is aligned with the glyphs' common height direction; it
    // fits a slanted label more tightly than rectangle A, aligned with the
    // tile. Heights that cancel give no direction: A.
    const Rect orthogonal(bounds.first, bounds.second);
    // Adds the first glyph's leading edge to the last glyph's trailing edge. For a span from 24 to
    // 36 the last quad starts at 30, so 33 is its corner 3 and 34 its repeated corner 2. On a
    // curved label the sum points between the two heights.
    const Vec3f heights = (PositionOf(vertices[span.first + 1]) - PositionOf(vertices[span.first])) +
                          (PositionOf(vertices[span.end - 3]) - PositionOf(vertices[span.end - 2]));
    const bool aligned = heights[0] != 0 || heights[1] != 0 || heights[2] != 0;
    const Rect optimized = aligned ? AlignedRect(*outline, Kx::math::normalize(heights)) : orthogonal;
    // A 10 by 1 label slanted at 45 degrees fills an area of 10 when aligned, against about 60.5
    // for the tile-aligned rectangle. A tie goes to the aligned one.
    object->AddRect(aligned && Area(optimized) <= Area(orthogonal) ? optimized : orthogonal);
    // Both candidates are outlined, whichever was chosen for culling.
    AddRectTriangles(*outline, optimized, BoundingBoxConfig().m_optimizedBoxColor);
    AddRectTriangles(*outline, orthogonal, BoundingBoxConfig().m_orthogonalBoxColor);
    AttachBoundingBoxes(*object, outline);
  } else {
    // An upright copy is culled by a box that keeps the depth of the bounds, and its outline is
    // not attached for display.
    object->AddBox(Kx::math::OrientedBoundingBox<float>(bounds.first, bounds.second));
  }

  const KxMapGlyphString glyphs = label.GlyphString();
  object->SetName(KxMapGetString(glyphs) + Suffix(direction));

  KxMapColor textColor = params.GetTextColor();
  // Debug display replaces the style's text colour and overrides the always-show value set
  // earlier, so this has to come after it.
  if (ShowCulled() || span.culled) {
    textColor = span.debugColor;
    object->SetAlwaysShow(true);
  }
  assert(GetSegments() && "segments");
  // The segment shares ownership of the cull object, which is how SetTileData finds it later.
  GetSegments()->push_back(
      std::make_shared<Segment>(Segment{glyphs, textColor, params.GetOutlineColor(), span.first, count, object}));
}
