#pragma once
#include <cassert>
#include <cmath>
#include <deque>
#include <iterator>
#include <list>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "foundation/Log.h"
#include "foundation/Math/Point.h"
#include "foundation/Math/RoutePointLerp.h"
#include "foundation/Math/RouteQuadTreeTopic.h"
#include "foundation/Math/Vec.h"

// Cutting route polylines along axis-parallel lines, and thinning them.
// Pieces are ranges of one shared point list: cutting inserts the crossing
// points into that list, and the pieces on both sides of a crossing share it.
namespace Kx {
namespace math {
namespace edge_cutter {

// Side 0 holds the points whose coordinate on the cut axis is at most the cut
// value (a point on the line included), side 1 those beyond it.
enum eSide { eSide0 = 0, eSide1 = 1 };

namespace detail {
template <typename P>
struct CutterEdge {
  using PointList = std::list<P>;
  using Segment = std::pair<typename PointList::iterator, typename PointList::iterator>;

  // Declared in this order so that the pieces go before the list they point into.
  std::shared_ptr<PointList> points;
  std::shared_ptr<std::deque<Segment>> segments;
};
}  // namespace detail

template <typename P>
struct EdgeCutterType {
  using Point3dList = std::list<P>;
  using Point3dListIter = typename Point3dList::iterator;
  // The points from first up to, not including, last; at least two of them.
  using Segment = std::pair<Point3dListIter, Point3dListIter>;
  using SegmentDeq = std::deque<Segment>;
  // Pieces over one point list; either pointer may be empty.
  using Edge = detail::CutterEdge<P>;
  // first: side 0, second: side 1.
  using EdgePair = std::pair<Edge, Edge>;
  using Point3dDeqPtr = std::shared_ptr<std::deque<P>>;
};

// The point where a→b crosses the line coordinate[AXIS] = value, when value
// lies strictly between their coordinates.
template <int AXIS, typename P>
std::optional<P> cutSegment(const P& a, const P& b, double value) {
  const double ca = a[AXIS];
  const double cb = b[AXIS];
  if (!((ca < value && value < cb) || (cb < value && value < ca))) return std::nullopt;
  const double t = (value - ca) / (cb - ca);
  if (t >= 0.0 && t < 1.0) return lerp<P>(a, b, t);
  return std::nullopt;
}

// Appends the piece (first, last) to the edge of `side`, creating its piece
// deque on first use.
template <typename P>
void add(std::pair<detail::CutterEdge<P>, detail::CutterEdge<P>>& pair, eSide side,
         typename EdgeCutterType<P>::Point3dListIter first, typename EdgeCutterType<P>::Point3dListIter last) {
  detail::CutterEdge<P>& edge = side == eSide1 ? pair.second : pair.first;
  if (!edge.segments) edge.segments = std::make_shared<typename EdgeCutterType<P>::SegmentDeq>();
  edge.segments->emplace_back(first, last);
}

// Splits the edge's pieces at coordinate[AXIS] = value. Each crossing inserts
// one point into the shared list that ends the part before it and starts the
// part after it. A point exactly on the line belongs to side 0: it ends a
// side-1 part that reaches it and starts the side-0 part that follows, and
// likewise ends a side-0 part and starts a side-1 part when the route leaves
// the line towards side 1, so both directions of travel split alike. The
// input's pieces are kept; its list gains the cut points.
template <int AXIS, typename P>
typename EdgeCutterType<P>::EdgePair cutEdge(const detail::CutterEdge<P>& edge, double value) {
  using Iter = typename EdgeCutterType<P>::Point3dListIter;
  typename EdgeCutterType<P>::EdgePair result;
  if (!edge.points || !edge.segments) return result;
  result.first.points = edge.points;
  result.second.points = edge.points;

  auto sideOf = [value](const P& q) { return q[AXIS] > value ? eSide1 : eSide0; };
  for (const auto& piece : *edge.segments) {
    Iter start = piece.first;
    Iter p = piece.first;
    for (Iter n = std::next(p); n != piece.second; p = n, ++n) {
      const eSide side = sideOf(*p);
      if (side == sideOf(*n)) continue;
      if (std::optional<P> cut = cutSegment<AXIS>(*p, *n, value)) {
        const Iter c = edge.points->insert(n, *cut);
        add(result, side, start, n);
        start = c;
      } else if ((*p)[AXIS] == value) {
        // Leaving the line towards side 1: p ends the side-0 part (unless
        // that part is p alone) and starts the side-1 part.
        if (start != p) add(result, eSide0, start, n);
        start = p;
      } else {
        // n on the line (or rounding put the crossing onto n): n ends this
        // part and starts the next.
        add(result, side, start, std::next(n));
        start = n;
      }
    }
    const Iter last = std::prev(piece.second);
    if (start != last) add(result, sideOf(*last), start, piece.second);
  }
  return result;
}

// The squared distance of p from the line through a and b, in x and y; when a
// and b coincide in x and y, the squared distance of p from a in 3D.
template <typename P>
double getDistanceSquared(const P& p, const P& a, const P& b) {
  const double dx = b[0] - a[0];
  const double dy = b[1] - a[1];
  const double epsilon = 2.220446049250313e-16;
  if (std::abs(dy) <= epsilon && std::abs(dx) <= epsilon) {
    const double ex = a[0] - p[0], ey = a[1] - p[1], ez = a[2] - p[2];
    return ex * ex + ey * ey + ez * ez;
  }
  const double inv = 1.0 / std::sqrt(dy * dy + dx * dx);
  const double nx = dy * inv;
  const double ny = -dx * inv;
  const double h = nx * (a[0] - p[0]) + ny * (a[1] - p[1]);
  return (nx * h) * (nx * h) + (ny * h) * (ny * h);
}

namespace detail {
template <typename P>
P relativeTo(const P& p, const Vec3<double>& origin) {
  P q = p;
  q -= origin;
  return q;
}
}  // namespace detail

// Douglas–Peucker step: appends to out, moved by -origin, the first point of
// every piece that collapses, in route order. A piece collapses when no
// interior point lies off its chord or the tolerance exceeds the largest
// deviation. Pending pieces wait on an explicit stack, taken in the order a
// recursion would take them, so long routes need no deep call chain.
template <typename P>
void simplify(const typename EdgeCutterType<P>::Point3dDeqPtr& out, const typename EdgeCutterType<P>::Segment& piece,
              const Vec3<double>& origin, double tolerance) {
  using Iter = typename EdgeCutterType<P>::Point3dListIter;
  using Foundation::LogLevel_Verbose;
  std::vector<typename EdgeCutterType<P>::Segment> pending{piece};
  while (!pending.empty()) {
    const auto current = pending.back();
    pending.pop_back();
    if (current.first == current.second) {
      assert(false);
      continue;
    }
    const Iter first = current.first;
    const Iter end = std::prev(current.second);
    double best = 0.0;
    std::optional<Iter> farthest;
    if (first != end) {
      for (Iter it = std::next(first); it != end; ++it) {
        const double d = getDistanceSquared(*it, *first, *end);
        if (d > best) {
          best = d;
          farthest = it;
        }
      }
    }
    if (!farthest || tolerance > std::sqrt(best)) {
      KX_LOG(routeQuadTree::topic, LogLevel_Verbose) << "pushing point (" << (*first)[0] << ", " << (*first)[1] << ")";
      out->push_back(detail::relativeTo(*first, origin));
      continue;
    }
    const Iter f = *farthest;
    KX_LOG(routeQuadTree::topic, LogLevel_Verbose)
        << "recursing: \n"
        << "\t(" << (*first)[0] << ", " << (*first)[1] << ")\n"
        << "\t(" << (*f)[0] << ", " << (*f)[1] << ")\n"
        << "\t(" << (*end)[0] << ", " << (*end)[1] << ")\n";
    pending.emplace_back(f, current.second);
    pending.emplace_back(first, std::next(f));
  }
}

// The piece thinned with `tolerance` and moved by -origin, its last point
// always kept.
template <typename P>
typename EdgeCutterType<P>::Point3dDeqPtr simplify(const typename EdgeCutterType<P>::Segment& piece,
                                                   const Vec3<double>& origin, double tolerance) {
  auto out = std::make_shared<std::deque<P>>();
  simplify<P>(out, piece, origin, tolerance);
  if (piece.first != piece.second && std::next(piece.first) != piece.second)
    out->push_back(detail::relativeTo(*std::prev(piece.second), origin));
  return out;
}

}  // namespace edge_cutter
}  // namespace math
}  // namespace Kx
