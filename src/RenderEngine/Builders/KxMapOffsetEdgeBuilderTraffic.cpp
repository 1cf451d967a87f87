// The traffic bands of the offset edge builder. Bands are built without
// colour: the tile later gathers the recorded vertex ranges of each traffic
// style, so new traffic recolours the bands without a rebuild.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <optional>
#include <vector>

#include "RenderEngine/Builders/KxMapOffsetEdgeBuilder.h"
#include "RenderEngine/Builders/KxMapVertexWriters.h"
#include "RenderEngine/Config/KxMapEdgeParams.h"
#include "foundation/Math/EdgeTriStrips.h"

namespace {

// Level -1 reads a style value at the parameters' own level.
constexpr uint32_t kOwnLevel = static_cast<uint32_t>(-1);

// The texture of an animated band whose style names none.
const double kPlainAnimationTextureSize = 32.0;

using Kx::math::Point2;
using Kx::math::Vec2;
using V3 = Kx::triangulator::detail::V3;

// Right bands move along the edge's right side vector, left bands against it.
double ShiftSign(KxMapOffsetEdgeBuilder::TRAFFIC_SIDE side) {
  return side == KxMapOffsetEdgeBuilder::LEFT ? -1.0 : 1.0;
}

// A span's last point index; 64 bits, as a reversed source reference gives
// a count near 2^32.
uint64_t LastPoint(const TrafficSegment& span) { return uint64_t(span.first) + span.count; }

// The edge points first to first + count, stopping at the edge's end: the
// edge's own list when the span covers it whole, else a copy in a list the
// thread reuses (a cleared deque keeps its first block), valid until the
// thread's next span.
const std::deque<Kx::math::Point<3, double> >& SpanPoints(const TrafficSegment& span,
                                                          const std::deque<Kx::math::Point<3, double> >& points) {
  if (span.first == 0 && LastPoint(span) + 1 >= points.size()) return points;
  thread_local std::deque<Kx::math::Point<3, double> > collected;
  collected.clear();
  for (uint64_t i = span.first; i <= LastPoint(span) && i < points.size(); ++i) collected.push_back(points[i]);
  return collected;
}

void AppendTrafficVertex(std::vector<KxMapOffsetEdgeBuilder::TrafficVertexType>& vertices,
                         const Kx::math::Point<3, double>& point, const Point2<double>& texCoord, const V3& offset,
                         const V3& shift) {
  addVertex(vertices, Point2<double>(point[0], point[1]), texCoord, Vec2<double>(offset[0], offset[1]),
            Vec2<double>(shift[0], shift[1]));
}

// The offset and shift of an inner point of a connected band: the mitre,
// and its direction stretched so that a band moved along it keeps its
// distance from both segments. A corner at a repeated point has neither
// segment direction nor mitre: it gets zero offset and shift.
void ConnectedCorner(const Kx::math::Point<3, double>& previous, const V3& previousDirection,
                     const Kx::math::Point<3, double>& point, const V3& direction, V3* offset, V3* shift) {
  namespace tri = Kx::triangulator::detail;
  *offset = V3();
  *shift = V3();
  const V3 previousNormal = tri::Side(previousDirection);
  const V3 normal = tri::Side(direction);
  if (Kx::math::magnitude(previousNormal) == 0 || Kx::math::magnitude(normal) == 0) return;
  const Kx::math::Vec<2, double> o = tri::Mitre(previous, previousDirection, previousNormal, normal, point, 1.0);
  const V3 unit = tri::UnitOrZero(V3(o[0], o[1], 0));
  const float along = static_cast<float>(Kx::math::dot(unit, normal));
  if (along == 0.0f) return;
  *offset = V3(o[0], o[1], 0);
  *shift = tri::FiniteOrZero(unit / double(along));
}

}  // namespace

void KxMapOffsetEdgeBuilder::BuildTraffic(uint32_t zoomLevel, double maxSegmentAngle, const KxMapEdgeParams& params,
                                          const KxMapPointsPtr& points, const TrafficSegments& left,
                                          const TrafficSegments& right) {
  assert(m_geometryPtrTraffic && "m_geometryPtrTraffic");
  if (!(params.TrafficShift(kOwnLevel) > 0) || !(params.TrafficWidth(kOwnLevel) > 0)) return;
  const std::string& style = params.GetStyleKey();
  if (ScrollingTraffic() && params.AnimationEnabled(kOwnLevel)) {
    const double width = params.AnimatedTrafficWidth(kOwnLevel) * std::pow(2.0, zoomLevel);
    double textureWidth = kPlainAnimationTextureSize;
    double textureHeight = kPlainAnimationTextureSize;
    double stretchFactor = 1.0;
    if (params.AnimationTextured(kOwnLevel)) {
      textureWidth = params.AnimationTextureWidth(kOwnLevel);
      textureHeight = params.AnimationTextureHeight(kOwnLevel);
      stretchFactor = params.AnimationTextureStretchFactor(kOwnLevel);
    }
    TrafficToPatternedEdgeSegments(left, points, maxSegmentAngle, style, width, textureWidth, textureHeight,
                                   stretchFactor, LEFT);
    TrafficToPatternedEdgeSegments(right, points, maxSegmentAngle, style, width, textureWidth, textureHeight,
                                   stretchFactor, RIGHT);
  }
  if (params.TrafficConnected(kOwnLevel)) {
    TrafficToConnectedEdgeSegments(left, points, maxSegmentAngle, style, LEFT);
    TrafficToConnectedEdgeSegments(right, points, maxSegmentAngle, style, RIGHT);
  } else {
    TrafficToEdgeSegments(left, points, maxSegmentAngle, style, LEFT);
    TrafficToEdgeSegments(right, points, maxSegmentAngle, style, RIGHT);
  }
}

void KxMapOffsetEdgeBuilder::TrafficToEdgeSegments(const TrafficSegments& spans, const KxMapPointsPtr& points,
                                                   double maxSegmentAngle, const std::string& style,
                                                   TRAFFIC_SIDE side) {
  const double sign = ShiftSign(side);
  std::vector<TrafficVertexType>& vertices = *m_geometryPtrTraffic;
  for (const TrafficSegment& span : spans) {
    const auto first = static_cast<uint32_t>(vertices.size());
    // The capped strip goes straight into the vertex list; no strip is kept.
    Kx::triangulator::detail::WalkCappedOffsetStrip(
        SpanPoints(span, *points), 1.0, maxSegmentAngle,
        [&](const Kx::math::Point<3, double>& point, const Point2<double>& texCoord, const V3& offset,
            const V3& shift) { AppendTrafficVertex(vertices, point, texCoord, offset, shift * sign); });
    AddTrafficSegment(span.trafficId, first, static_cast<uint32_t>(vertices.size()) - first, style);
  }
}

void KxMapOffsetEdgeBuilder::TrafficToConnectedEdgeSegments(const TrafficSegments& spans,
                                                            const KxMapPointsPtr& points, double maxSegmentAngle,
                                                            const std::string& style, TRAFFIC_SIDE side) {
  assert(m_geometryPtrTraffic && "m_geometryPtrTraffic");
  if (spans.empty()) return;
  // The band runs over the points the road's strip keeps; the spans still
  // count the edge's own points, so each kept point remembers its index.
  std::optional<std::deque<Kx::math::Point<3, double> > > copy;
  const std::deque<Kx::math::Point<3, double> >& kept = Kx::triangulator::detail::FinitePolyline(*points, copy);
  std::vector<uint32_t> keptIndex;
  keptIndex.reserve(kept.size());
  for (size_t i = 0; i < points->size(); ++i) {
    if (Kx::triangulator::detail::IsFinitePoint((*points)[i])) keptIndex.push_back(static_cast<uint32_t>(i));
  }
  // The first vertex of the last pair written at each kept point. A cut
  // point gets two pairs, the end of one piece and the start of the next:
  // the corner between them belongs to a span that ends there, not to one
  // that starts there, so neighbours sharing the point never overlap.
  std::vector<uint32_t> pairAt(kept.size(), 0);

  const double sign = ShiftSign(side);
  std::vector<TrafficVertexType>& vertices = *m_geometryPtrTraffic;
  size_t k = 0;  // the kept point written next
  const auto pieces = Kx::triangulator::breakEdge(kept, maxSegmentAngle);
  for (const auto& piece : *pieces) {
    if (k != 0) --k;  // a piece starts on the point that ended the one before
    const auto entries = Kx::triangulator::toSegments(piece);
    const auto& e = *entries;
    for (size_t i = 0; i < e.size(); ++i) {
      V3 offset;
      V3 shift;
      if (i == 0) {
        offset = shift = Kx::triangulator::detail::Side(e[0].second);
      } else if (i + 1 == e.size()) {
        offset = shift = Kx::triangulator::detail::Side(e[i - 1].second);
      } else {
        ConnectedCorner(e[i - 1].first, e[i - 1].second, e[i].first, e[i].second, &offset, &shift);
      }
      pairAt[k++] = static_cast<uint32_t>(vertices.size());
      AppendTrafficVertex(vertices, e[i].first, Point2<double>(0.5, 0), -offset, shift * sign);
      AppendTrafficVertex(vertices, e[i].first, Point2<double>(0.5, 1), offset, shift * sign);
    }
  }
  if (pieces->empty()) return;

  // Each span on its own, in the order of its first point: from the pair
  // of its first kept point to that of its last.
  std::vector<TrafficSegment> sorted(spans.begin(), spans.end());
  std::stable_sort(sorted.begin(), sorted.end(), compTrafficSegment);
  for (const TrafficSegment& span : sorted) {
    if (LastPoint(span) >= points->size()) continue;  // ends past the edge
    const auto lo = std::lower_bound(keptIndex.begin(), keptIndex.end(), span.first) - keptIndex.begin();
    const auto hi = std::upper_bound(keptIndex.begin(), keptIndex.end(), LastPoint(span)) - keptIndex.begin() - 1;
    if (hi <= lo) continue;  // fewer than two of its points kept: nothing to cover
    AddTrafficSegment(span.trafficId, pairAt[lo], pairAt[hi] + 2 - pairAt[lo], style);
  }
}

void KxMapOffsetEdgeBuilder::TrafficToPatternedEdgeSegments(const TrafficSegments& spans,
                                                            const KxMapPointsPtr& points, double maxSegmentAngle,
                                                            const std::string& style, double width,
                                                            double textureWidth, double textureHeight,
                                                            double stretchFactor, TRAFFIC_SIDE side) {
  for (const TrafficSegment& span : spans) {
    std::optional<std::deque<Kx::math::Point<3, double> > > copy;
    const std::deque<Kx::math::Point<3, double> >* collected = nullptr;
    if (side == LEFT) {
      collected = &SpanPoints(span, *points);
    } else {
      // Against the direction of digitisation; a span ending past the edge
      // gives nothing.
      collected = &copy.emplace();
      for (uint64_t i = LastPoint(span) + 1; i-- > span.first;) {
        if (i >= points->size()) break;
        copy->push_back((*points)[i]);
      }
    }
    const auto before = static_cast<uint32_t>(m_geometryPtrPatternedTraffic->size());
    BuildPatternedTraffic(*collected, maxSegmentAngle, width, textureWidth, textureHeight, stretchFactor,
                          m_geometryPtrPatternedTraffic);
    const auto after = static_cast<uint32_t>(m_geometryPtrPatternedTraffic->size());
    AddPatternedTrafficSegment(span.trafficId, before, after - before, style);
  }
}

void KxMapOffsetEdgeBuilder::AddTrafficSegment(const KxMapCRC& id, uint32_t first, uint32_t count,
                                               const std::string& style) {
  if (count == 0) return;
  FindTrafficSegmentDeq().emplace_back(id, first, count, style);
}

void KxMapOffsetEdgeBuilder::AddPatternedTrafficSegment(const KxMapCRC& id, uint32_t first, uint32_t count,
                                                        const std::string& style) {
  if (count == 0) return;
  FindPatternedTrafficSegmentDeq().emplace_back(id, first, count, style);
}

void BuildPatternedTraffic(const std::deque<Kx::math::Point<3, double> >& points, double maxSegmentAngle, double width,
                           double textureWidth, double textureHeight, double stretchFactor,
                           std::shared_ptr<std::vector<KxMapOffsetEdgeBuilder::PatternedTrafficVertexType> >& vertices) {
  const auto strip = Kx::triangulator::edgeToTriStripWithTextureAndVectorOffsetAndShift(
      points, width, maxSegmentAngle, textureWidth, textureHeight, stretchFactor);
  // Negated: with the right spans' points reversed, this puts each band on
  // its own side.
  for (const auto& vertex : *strip) {
    addVertex(*vertices, Point2<double>(vertex.point[0], vertex.point[1]), vertex.texCoord,
              Vec2<double>(vertex.offset[0], vertex.offset[1]), Vec2<double>(-vertex.shift[0], -vertex.shift[1]));
  }
}
