#pragma once
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <deque>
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
// A piece is a run of a polyline's own points, held by their positions, with
// the points where cuts crossed a line before and after them: cutting makes
// new pieces and never copies or changes the polyline, so a route of any
// length costs the pieces only.
namespace Kx {
namespace math {
namespace edge_cutter {

// Side 0 holds the points whose coordinate on the cut axis is at most the cut
// value (a point on the line included), side 1 those beyond it.
enum eSide { eSide0 = 0, eSide1 = 1 };

// The points [begin, end) of a point sequence, after `head` and before
// `tail` when a cut made them. At least two points in all.
template <typename P>
struct Piece {
  std::optional<P> head;
  std::uint32_t begin = 0;
  std::uint32_t end = 0;
  std::optional<P> tail;
};

template <typename P>
using Pieces = std::vector<Piece<P>>;
// first: side 0, second: side 1.
template <typename P>
using PiecePair = std::pair<Pieces<P>, Pieces<P>>;

// A piece's points in order, numbered from 0, over the sequence it runs on.
template <typename P, typename Points>
class PieceView {
 public:
  PieceView(const Points& points, const Piece<P>& piece)
      : m_points(points), m_piece(piece), m_head(piece.head ? 1 : 0), m_run(piece.end - piece.begin) {}

  std::size_t size() const { return m_head + m_run + (m_piece.tail ? 1 : 0); }
  const P& operator[](std::size_t i) const {
    if (i < m_head) return *m_piece.head;
    i -= m_head;
    return i < m_run ? m_points[m_piece.begin + i] : *m_piece.tail;
  }

  // The piece of points first to last (both included) of this one, after
  // `before` and followed by `after` where a cut made them.
  Piece<P> Part(std::size_t first, std::size_t last, const std::optional<P>& before,
                const std::optional<P>& after) const {
    assert(first <= last && last < size());
    Piece<P> part;
    const std::size_t runFirst = std::min(std::max(first, m_head) - m_head, m_run);
    const std::size_t runEnd = std::max(std::min(last + 1, m_head + m_run), m_head) - m_head;
    part.begin = static_cast<std::uint32_t>(m_piece.begin + runFirst);
    part.end = static_cast<std::uint32_t>(m_piece.begin + std::max(runFirst, runEnd));
    part.head = before ? before : (first < m_head ? m_piece.head : std::nullopt);
    part.tail = after ? after : (last + 1 == size() ? m_piece.tail : std::nullopt);
    return part;
  }

 private:
  const Points& m_points;
  const Piece<P>& m_piece;
  std::size_t m_head;
  std::size_t m_run;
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

// Splits the pieces at coordinate[AXIS] = value. Each crossing makes one
// point that ends the part before it and starts the part after it. A point
// exactly on the line belongs to side 0: it ends a side-1 part that reaches
// it and starts the side-0 part that follows, and likewise ends a side-0 part
// and starts a side-1 part when the route leaves the line towards side 1, so
// both directions of travel split alike.
template <int AXIS, typename P, typename Points, typename PieceRange>
PiecePair<P> cutEdge(const Points& points, const PieceRange& pieces, double value) {
  PiecePair<P> result;
  const auto sideOf = [value](const P& q) { return q[AXIS] > value ? eSide1 : eSide0; };
  const auto add = [&result](eSide side, Piece<P>&& part) {
    (side == eSide1 ? result.second : result.first).push_back(std::move(part));
  };
  for (const Piece<P>& piece : pieces) {
    const PieceView<P, Points> v(points, piece);
    const std::size_t size = v.size();
    if (size < 2) continue;
    // The part under way starts at point `start`, after `startCut` when a
    // crossing made one there.
    std::size_t start = 0;
    std::optional<P> startCut;
    for (std::size_t i = 0; i + 1 < size; ++i) {
      const P& p = v[i];
      const P& n = v[i + 1];
      const eSide side = sideOf(p);
      if (side == sideOf(n)) continue;
      if (std::optional<P> cut = cutSegment<AXIS>(p, n, value)) {
        add(side, v.Part(start, i, startCut, cut));
        start = i + 1;
        startCut = std::move(cut);
      } else if (p[AXIS] == value) {
        // Leaving the line towards side 1: p ends the side-0 part (unless
        // that part is p alone) and starts the side-1 part.
        if (start != i || startCut) add(eSide0, v.Part(start, i, startCut, std::nullopt));
        start = i;
        startCut.reset();
      } else {
        // n on the line (or rounding put the crossing onto n): n ends this
        // part and starts the next.
        add(side, v.Part(start, i + 1, startCut, std::nullopt));
        start = i + 1;
        startCut.reset();
      }
    }
    if (start + 1 != size || startCut) add(sideOf(v[size - 1]), v.Part(start, size - 1, startCut, std::nullopt));
  }
  return result;
}

// The squared distance of points from the line through a and b, in x and y;
// when a and b coincide in x and y, the squared distance from a in 3D. The
// line's terms are worked out once for all the points measured against it.
template <typename P>
class Chord {
 public:
  Chord(const P& a, const P& b) : m_a(a) {
    const double dx = b[0] - a[0];
    const double dy = b[1] - a[1];
    const double epsilon = 2.220446049250313e-16;
    m_point = std::abs(dy) <= epsilon && std::abs(dx) <= epsilon;
    if (m_point) return;
    const double inv = 1.0 / std::sqrt(dy * dy + dx * dx);
    m_nx = dy * inv;
    m_ny = -dx * inv;
  }

  double DistanceSquared(const P& p) const {
    if (m_point) {
      const double ex = m_a[0] - p[0], ey = m_a[1] - p[1], ez = m_a[2] - p[2];
      return ex * ex + ey * ey + ez * ez;
    }
    const double h = m_nx * (m_a[0] - p[0]) + m_ny * (m_a[1] - p[1]);
    return (m_nx * h) * (m_nx * h) + (m_ny * h) * (m_ny * h);
  }

 private:
  const P& m_a;
  bool m_point = false;
  double m_nx = 0.0;
  double m_ny = 0.0;
};

template <typename P>
double getDistanceSquared(const P& p, const P& a, const P& b) {
  return Chord<P>(a, b).DistanceSquared(p);
}

namespace detail {
template <typename P>
P relativeTo(const P& p, const Vec3<double>& origin) {
  P q = p;
  q -= origin;
  return q;
}
}  // namespace detail

// The piece thinned with `tolerance` (Douglas–Peucker) and moved by
// -origin: the first point of every run that collapses, in route order, and
// the last point. A run collapses when no interior point lies off its chord
// or the tolerance exceeds the largest deviation. Pending runs wait on an
// explicit stack, taken in the order a recursion would take them, so long
// routes need no deep call chain.
template <typename P, typename Points>
std::shared_ptr<std::deque<P>> simplify(const Points& points, const Piece<P>& piece, const Vec3<double>& origin,
                                        double tolerance) {
  using Foundation::LogLevel_Verbose;
  auto out = std::make_shared<std::deque<P>>();
  const PieceView<P, Points> v(points, piece);
  const std::size_t size = v.size();
  if (size == 0) return out;
  // Runs [first, end) of the piece's points.
  std::vector<std::pair<std::size_t, std::size_t>> pending{{0, size}};
  while (!pending.empty()) {
    const auto current = pending.back();
    pending.pop_back();
    const std::size_t first = current.first;
    const std::size_t last = current.second - 1;
    double best = 0.0;
    std::optional<std::size_t> farthest;
    if (first != last) {
      const Chord<P> chord(v[first], v[last]);
      for (std::size_t i = first + 1; i < last; ++i) {
        const double d = chord.DistanceSquared(v[i]);
        if (d > best) {
          best = d;
          farthest = i;
        }
      }
    }
    if (!farthest || tolerance > std::sqrt(best)) {
      KX_LOG(routeQuadTree::topic, LogLevel_Verbose)
          << "pushing point (" << v[first][0] << ", " << v[first][1] << ")";
      out->push_back(detail::relativeTo(v[first], origin));
      continue;
    }
    const std::size_t f = *farthest;
    KX_LOG(routeQuadTree::topic, LogLevel_Verbose)
        << "recursing: \n"
        << "\t(" << v[first][0] << ", " << v[first][1] << ")\n"
        << "\t(" << v[f][0] << ", " << v[f][1] << ")\n"
        << "\t(" << v[last][0] << ", " << v[last][1] << ")\n";
    pending.emplace_back(f, current.second);
    pending.emplace_back(first, f + 1);
  }
  if (size > 1) out->push_back(detail::relativeTo(v[size - 1], origin));
  return out;
}

}  // namespace edge_cutter
}  // namespace math
}  // namespace Kx
