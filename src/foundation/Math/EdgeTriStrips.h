#pragma once
#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cmath>
#include <deque>
#include <iterator>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "foundation/Math/EdgeCaps.h"
#include "foundation/Math/EdgeSegmentation.h"
#include "foundation/Math/KeptPoints.h"
#include "foundation/Math/Point.h"
#include "foundation/Math/Ray.h"
#include "foundation/Math/Vec.h"
#include "foundation/Math/Vertex.h"

// Triangle strips for lines. Each polyline is cut into runs at sharp turns
// (toSegmentsWithBreak); inside a run the corners are mitred by intersecting
// the offset line of the incoming segment with the bisector of the corner.
// The runs of one polyline follow one another in one strip, joined by
// repeated vertices (zero-area triangles); every run adds an even number of
// vertices so the winding stays the same throughout.
//
// No non-finite value leaves these builders: points that are not finite are
// dropped (with a warning), a corner without a defined mitre (a point repeated
// three times, a repeated point under a break angle above 90 degrees, a
// reversal under a break angle of 180, a vertical segment) gets a zero
// offset, which keeps its triangles at zero area, and the texture coordinate
// u only advances by finite steps (a half width of 0 leaves it at 0).
namespace Kx {
namespace triangulator {

// A strip vertex: the polyline point it sits on, its texture coordinate and
// its displacement from the point for a half width of 1.
template <typename P>
struct VertexWithOffsetDatum {
  VertexWithOffsetDatum(const P& point_, const Kx::math::Point2<double>& texCoord_,
                        const Kx::math::Vec3<double>& offset_)
      : point(point_), texCoord(texCoord_), offset(offset_) {}

  P point;
  Kx::math::Point2<double> texCoord;
  Kx::math::Vec3<double> offset;
};

// The same, plus a unit vector across the line by which the renderer moves
// the whole line sideways (traffic beside the road).
template <typename P>
struct VertexWithOffsetAndShiftDatum {
  VertexWithOffsetAndShiftDatum(const P& point_, const Kx::math::Point2<double>& texCoord_,
                                const Kx::math::Vec3<double>& offset_, const Kx::math::Vec3<double>& shift_)
      : point(point_), texCoord(texCoord_), offset(offset_), shift(shift_) {}

  P point;
  Kx::math::Point2<double> texCoord;
  Kx::math::Vec3<double> offset;
  Kx::math::Vec3<double> shift;
};

namespace detail {

void LogZeroTextureSize();
void LogNonFinitePoints(std::size_t dropped);
void LogNonFiniteHalfWidth(double w);

using V3 = Kx::math::Vec<3, double>;

inline bool IsFinite(const V3& v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

template <typename P>
bool IsFinitePoint(const P& p) {
  return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}

inline V3 FiniteOrZero(const V3& v) { return IsFinite(v) ? v : V3(); }

// The side vector of a direction: a quarter turn clockwise in x-y (the
// right-hand side when x is east and y north), z copied.
inline V3 Side(const V3& d) { return FiniteOrZero(V3(d[1], -d[0], d[2])); }

// Unit length, or zero where there is no direction.
inline V3 UnitOrZero(const V3& v) {
  const double m = Kx::math::magnitude(v);
  return m > 0 ? FiniteOrZero(v / m) : V3();
}

// The mitred displacement at point p for half width w: the offset line of the
// incoming segment (from prev along dPrev, moved by nPrev·w) crossed with the
// bisector of the corner through p. Zero where the corner has no crossing.
inline Kx::math::Vec<2, double> Mitre(const Kx::math::Point<3, double>& prev, const V3& dPrev, const V3& nPrev,
                                      const V3& n, const Kx::math::Point<3, double>& p, double w) {
  using Kx::math::Point;
  using Kx::math::Vec;
  const Kx::math::Ray<2, double> offsetLine(Point<2, double>(prev[0] + nPrev[0] * w, prev[1] + nPrev[1] * w),
                                            Vec<2, double>(dPrev[0], dPrev[1]));
  const Kx::math::Ray<2, double> bisector(Point<2, double>(p[0], p[1]), Vec<2, double>(nPrev[0] + n[0], nPrev[1] + n[1]));
  const Point<2, double> x = Kx::math::intersect(offsetLine, bisector);
  const Vec<2, double> o(x[0] - p[0], x[1] - p[1]);
  return std::isfinite(o[0]) && std::isfinite(o[1]) ? o : Vec<2, double>(0, 0);
}

// The polyline itself when all its points are finite, else a copy without
// the others, made in `kept` only then: even an empty deque allocates.
template <typename P>
const std::deque<P>& FinitePolyline(const std::deque<P>& points, std::optional<std::deque<P>>& kept) {
  if (std::all_of(points.begin(), points.end(), IsFinitePoint<P>)) return points;
  std::size_t dropped = 0;
  const std::deque<P>& finite = Kx::math::KeptPoints(points, kept.emplace(), IsFinitePoint<P>, dropped);
  if (dropped != 0) LogNonFinitePoints(dropped);
  return finite;
}

// The runs of toSegmentsWithBreak for one walk, in lists the thread keeps
// from walk to walk: a cleared run keeps its map and first block, so cutting
// a line of short runs allocates nothing. The runs are emptied when the walk
// ends, so a long line leaves no points behind. A walk's emit must not start
// another walk of the same point type.
template <typename P>
class CutRuns {
 public:
  using Edges = typename TriangulatorType<P>::Edges;

  CutRuns(const std::deque<P>& points, double breakAngle) : m_runs(Kept()) {
    CutWithBreak(points, breakAngle, [this]() -> typename TriangulatorType<P>::Edge& {
      if (m_used == m_runs.size()) {
        m_runs.emplace_back();
      } else {
        m_runs[m_used].clear();  // empty already, unless a walk was cut short by a throw
      }
      return m_runs[m_used++];
    });
  }
  ~CutRuns() {
    for (std::size_t i = 0; i < m_used; ++i) m_runs[i].clear();
    // A line with many sharp turns leaves no hoard of empty runs either.
    if (m_runs.size() > kKeptRuns) m_runs.resize(kKeptRuns);
  }
  CutRuns(const CutRuns&) = delete;
  CutRuns& operator=(const CutRuns&) = delete;

  auto begin() const { return m_runs.begin(); }
  auto end() const { return m_runs.begin() + static_cast<std::ptrdiff_t>(m_used); }

 private:
  static constexpr std::size_t kKeptRuns = 32;
  static Edges& Kept() {
    thread_local Edges runs;
    return runs;
  }

  Edges& m_runs;
  std::size_t m_used = 0;
};

// u advances by the distance over the repeat length, and only by finite steps.
inline void Advance(double& u, double length, double repeat) {
  const double next = u + length / repeat;
  if (std::isfinite(next)) u = next;
}

// The offset strip, shared by the builders with and without shift:
// emit(point, u, v, offset, shift) for every vertex in strip order.
template <typename P, typename Emit>
bool WalkOffsetStrip(const std::deque<P>& polyline, double w, double breakAngle, double textureWidth,
                     double textureHeight, double stretchFactor, Emit emit) {
  if (textureWidth == 0 || textureHeight == 0 || stretchFactor == 0) {
    LogZeroTextureSize();
    return false;
  }
  std::optional<std::deque<P>> kept;
  const CutRuns<P> runs(FinitePolyline(polyline, kept), breakAngle);
  const double repeat = (w + w) * ((textureWidth / textureHeight) * stretchFactor);
  double u = 0.0;
  for (const auto& run : runs) {
    if (run.size() < 2) continue;
    const std::size_t m = run.size();
    const V3 n0 = Side(run[0].second);
    const V3 shift0 = UnitOrZero(n0);
    emit(run[0].first, u, 0.0, n0, shift0);
    emit(run[0].first, u, 0.0, n0, shift0);
    emit(run[0].first, u, 1.0, -n0, shift0);
    Advance(u, Kx::math::magnitude(run[1].first - run[0].first), repeat);
    for (std::size_t i = 1; i + 1 < m; ++i) {
      const V3 nPrev = Side(run[i - 1].second);
      const V3 n = Side(run[i].second);
      const Kx::math::Vec<2, double> o = Mitre(run[i - 1].first, FiniteOrZero(run[i - 1].second), nPrev, n, run[i].first, 1.0);
      const V3 shift = UnitOrZero(n);
      emit(run[i].first, u, 0.0, V3(o[0], o[1], 0), shift);
      emit(run[i].first, u, 1.0, V3(-o[0], -o[1], 0), shift);
      Advance(u, Kx::math::magnitude(run[i + 1].first - run[i].first), repeat);
    }
    const V3 nLast = Side(run[m - 2].second);
    const V3 shiftLast = UnitOrZero(nLast);
    emit(run[m - 1].first, u, 0.0, nLast, shiftLast);
    emit(run[m - 1].first, u, 1.0, -nLast, shiftLast);
    emit(run[m - 1].first, u, 1.0, -nLast, shiftLast);
  }
  return true;
}

// Below this cosine between a flush end's line and the side vector (more
// than 60 degrees apart) the end would reach far along its line, a spike
// beside the strip: it is cut square instead.
constexpr double kMinFlushCosine = 0.5;

// The +side offset of a flush end for the side vector n and half width w: on
// the line along `across` through the end point, as far from the centre line
// as the strip's sides. Square to the line where `across` is zero or meets
// the line at a grazing angle.
inline V3 FlushOffset(const V3& n, const V3& across, double w) {
  const V3 side(n[0], n[1], 0);
  const V3 a = UnitOrZero(V3(across[0], across[1], 0));
  const double c = Kx::math::dot(a, side);
  const double reach = Kx::math::dot(side, side);
  if (!(std::fabs(c) >= kMinFlushCosine * std::sqrt(reach))) return n * w;
  return FiniteOrZero(a * (w * reach / c));
}

// p moved by (dx, dy) in x and y, or p itself where that is not finite.
template <typename P>
P MovedXY(const P& p, double dx, double dy) {
  P r = p;
  r[0] = p[0] + dx;
  r[1] = p[1] + dy;
  return IsFinitePoint(r) ? r : p;
}

}  // namespace detail

// How a capped strip ends at the first or the last point of its polyline.
// Where the line runs on beyond the polyline (into the next tile, or into the
// next polyline from the same point) the strip ends flush, its end on the
// line through the point along `across`: the strip that carries the line on,
// ending on the same line, meets it without a gap, an overlap or a cap
// between them. A zero `across` ends it square to the line.
struct StripEnd {
  static StripEnd Capped() { return StripEnd(); }
  static StripEnd Flush(const Kx::math::Vec3<double>& across) {
    StripEnd end;
    end.flush = true;
    end.across = across;
    return end;
  }

  bool flush = false;
  Kx::math::Vec3<double> across;  // x and y count
};

namespace detail {

// The capped offset strip, shared by the builders with and without shift:
// emit(point, texture coordinate, offset, shift) for every vertex in strip
// order. A flush end takes three vertices in place of the cap's five, so
// the strip's triangles keep their winding.
template <typename P, typename Emit>
void WalkCappedOffsetStrip(const std::deque<P>& polyline, double w, double breakAngle, Emit emit,
                           const StripEnd& first = StripEnd::Capped(), const StripEnd& last = StripEnd::Capped()) {
  std::optional<std::deque<P>> kept;
  const CutRuns<P> runs(FinitePolyline(polyline, kept), breakAngle);
  const auto drawn = [](const auto& run) { return run.size() >= 2; };
  const auto firstRun = std::find_if(runs.begin(), runs.end(), drawn);
  const auto lastRun = std::find_if(std::make_reverse_iterator(runs.end()), std::make_reverse_iterator(runs.begin()),
                                    drawn);
  const Kx::math::Point2<double> plus(0.5, 1), minus(0.5, 0);
  TriStripWithOffset<P> cap;
  for (auto it = runs.begin(); it != runs.end(); ++it) {
    const auto& run = *it;
    if (run.size() < 2) continue;
    const std::size_t m = run.size();
    const V3 startShift = UnitOrZero(Side(run[0].second));
    if (it == firstRun && first.flush) {
      const V3 o = FlushOffset(Side(run[0].second), first.across, w);
      emit(run[0].first, plus, o, startShift);
      emit(run[0].first, plus, o, startShift);
      emit(run[0].first, minus, -o, startShift);
    } else {
      GenerateEdgeCapTriStrip(cap, run[0].first, FiniteOrZero(run[0].second), w, TriStripWithOffset<P>::start);
      for (int k : {1, 1, 0, 3, 2}) emit(cap.point, cap.T[k], FiniteOrZero(cap.O[k]), startShift);
    }
    for (std::size_t i = 1; i + 1 < m; ++i) {
      const V3 nPrev = Side(run[i - 1].second);
      const V3 n = Side(run[i].second);
      const Kx::math::Vec<2, double> o = Mitre(run[i - 1].first, FiniteOrZero(run[i - 1].second), nPrev, n, run[i].first, w);
      const V3 shift = UnitOrZero(n);
      emit(run[i].first, Kx::math::Point2<double>(0.5, 1), V3(o[0], o[1], 0), shift);
      emit(run[i].first, Kx::math::Point2<double>(0.5, 0), V3(-o[0], -o[1], 0), shift);
    }
    const V3 endShift = UnitOrZero(Side(run[m - 2].second));
    if (&run == &*lastRun && last.flush) {
      const V3 o = FlushOffset(Side(run[m - 2].second), last.across, w);
      emit(run[m - 1].first, plus, o, endShift);
      emit(run[m - 1].first, minus, -o, endShift);
      emit(run[m - 1].first, minus, -o, endShift);
    } else {
      GenerateEdgeCapTriStrip(cap, run[m - 1].first, FiniteOrZero(run[m - 2].second), w, TriStripWithOffset<P>::end);
      for (int k : {1, 0, 3, 2, 2}) emit(cap.point, cap.T[k], FiniteOrZero(cap.O[k]), endShift);
    }
  }
}

}  // namespace detail

// Vertices on the polyline's points with offsets for a half width of 1 and u
// growing with the distance travelled over (2w · textureWidth/textureHeight ·
// stretchFactor), continuous across runs. A texture size or stretch factor
// of 0 is logged and gives an empty strip.
template <typename P>
std::shared_ptr<std::deque<VertexWithOffsetDatum<P>>> edgeToTriStripWithTextureAndVectorOffset(
    const std::deque<P>& polyline, double w, double breakAngle, double textureWidth, double textureHeight,
    double stretchFactor) {
  auto strip = std::make_shared<std::deque<VertexWithOffsetDatum<P>>>();
  detail::WalkOffsetStrip(polyline, w, breakAngle, textureWidth, textureHeight, stretchFactor,
                          [&](const P& p, double u, double v, const detail::V3& offset, const detail::V3&) {
                            strip->emplace_back(p, Kx::math::Point2<double>(u, v), offset);
                          });
  return strip;
}

// The same strip; each vertex also carries the unit side vector of the
// segment leaving its point (of the last segment at a run's end).
template <typename P>
std::shared_ptr<std::deque<VertexWithOffsetAndShiftDatum<P>>> edgeToTriStripWithTextureAndVectorOffsetAndShift(
    const std::deque<P>& polyline, double w, double breakAngle, double textureWidth, double textureHeight,
    double stretchFactor) {
  auto strip = std::make_shared<std::deque<VertexWithOffsetAndShiftDatum<P>>>();
  detail::WalkOffsetStrip(polyline, w, breakAngle, textureWidth, textureHeight, stretchFactor,
                          [&](const P& p, double u, double v, const detail::V3& offset, const detail::V3& shift) {
                            strip->emplace_back(p, Kx::math::Point2<double>(u, v), offset, shift);
                          });
  return strip;
}

// Vertices on the polyline's points with offsets for a half width of w and a
// cap at both ends of every run: five vertices at a run's start (the first
// repeated), two at each inner point, five at its end (the last repeated).
// Only the caps vary u (0 to 0.5 at the start, 0.5 to 1 at the end); v is 1
// on the side vector's side. The polyline's own first and last point may end
// flush instead (StripEnd): three vertices, u 0.5.
template <typename P>
std::shared_ptr<std::deque<VertexWithOffsetDatum<P>>> edgeToTriStripWithVectorOffset(
    const std::deque<P>& polyline, double w, double breakAngle, const StripEnd& first = StripEnd::Capped(),
    const StripEnd& last = StripEnd::Capped()) {
  auto strip = std::make_shared<std::deque<VertexWithOffsetDatum<P>>>();
  detail::WalkCappedOffsetStrip(
      polyline, w, breakAngle,
      [&](const P& p, const Kx::math::Point2<double>& uv, const detail::V3& offset, const detail::V3&) {
        strip->emplace_back(p, uv, offset);
      },
      first, last);
  return strip;
}

// The same strip; each vertex also carries the unit side vector of its run
// at the caps, and of the segment leaving its point at inner points.
template <typename P>
std::shared_ptr<std::deque<VertexWithOffsetAndShiftDatum<P>>> edgeToTriStripWithVectorOffsetAndShift(
    const std::deque<P>& polyline, double w, double breakAngle) {
  auto strip = std::make_shared<std::deque<VertexWithOffsetAndShiftDatum<P>>>();
  detail::WalkCappedOffsetStrip(polyline, w, breakAngle,
                                [&](const P& p, const Kx::math::Point2<double>& uv, const detail::V3& offset,
                                    const detail::V3& shift) { strip->emplace_back(p, uv, offset, shift); });
  return strip;
}

// Vertices at their final positions, half width w applied, with a cap at both
// ends of every run; only the caps vary u (0 to 0.5 at the start, 0.5 to 1 at
// the end). A half width of 0 gives an empty strip.
template <typename P>
std::shared_ptr<std::deque<std::pair<P, Kx::math::Point<2, double>>>> edgeToTriStrip(const std::deque<P>& polyline,
                                                                                       double w, double breakAngle) {
  using Kx::math::Point;
  auto strip = std::make_shared<std::deque<std::pair<P, Point<2, double>>>>();
  if (w == 0) return strip;
  if (!std::isfinite(w)) {
    detail::LogNonFiniteHalfWidth(w);
    return strip;
  }
  std::optional<std::deque<P>> kept;
  const detail::CutRuns<P> runs(detail::FinitePolyline(polyline, kept), breakAngle);
  TriStrip<P> cap;
  // A corner beyond the range of doubles falls back to the end point.
  auto append = [&](int k, const P& end) {
    strip->emplace_back(detail::IsFinitePoint(cap.C[k]) ? cap.C[k] : end, cap.T[k]);
  };
  for (const auto& run : runs) {
    if (run.size() < 2) continue;
    const std::size_t m = run.size();
    GenerateEdgeCapTriStrip(cap, run[0].first, detail::FiniteOrZero(run[0].second), w, TriStrip<P>::start);
    for (int k : {1, 1, 0, 3, 2}) append(k, run[0].first);
    for (std::size_t i = 1; i + 1 < m; ++i) {
      const detail::V3 nPrev = detail::Side(run[i - 1].second);
      const detail::V3 n = detail::Side(run[i].second);
      const Kx::math::Vec<2, double> d =
          detail::Mitre(run[i - 1].first, detail::FiniteOrZero(run[i - 1].second), nPrev, n, run[i].first, w);
      strip->emplace_back(detail::MovedXY(run[i].first, d[0], d[1]), Point<2, double>(0.5, 1));
      strip->emplace_back(detail::MovedXY(run[i].first, -d[0], -d[1]), Point<2, double>(0.5, 0));
    }
    GenerateEdgeCapTriStrip(cap, run[m - 1].first, detail::FiniteOrZero(run[m - 2].second), w, TriStrip<P>::end);
    for (int k : {1, 0, 3, 2, 2}) append(k, run[m - 1].first);
  }
  return strip;
}

// The points of a quarter circle of radius r around the origin in k steps:
// q_i = (r cos t_i, r sin t_i, 0) for i < k, the angle added step by step,
// then q_k = (0, r, 0) exactly. Empty for k < 1.
std::vector<Kx::math::Point<3, double>> quarterCircle(int k, double r);

// The plain strip (half width w, break angle 45) of a circle of radius r
// around the origin, k steps per quarter, counter-clockwise from (r, 0, 0)
// and closed on its first point. Empty for w = 0 or k < 1.
std::shared_ptr<std::deque<std::pair<Kx::math::Point<3, double>, Kx::math::Point<2, double>>>> ringTriStrip(
    int k, float r, float w);

}  // namespace triangulator
}  // namespace Kx
