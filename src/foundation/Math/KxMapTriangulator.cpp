#include "foundation/Math/KxMapTriangulator.h"

#include <GL/glu.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cmath>
#include <vector>

#include "foundation/Log.h"

#ifndef CALLBACK
#define CALLBACK GLAPIENTRY
#endif

KX_LOG_INIT();

namespace Kx {
namespace triangulator {

Kx::Foundation::Topic mtTopic("KxMapTriangulater");

namespace {

using Kx::math::Point;

// What the tessellator's callbacks share during one call.
struct Context {
  int type = 0;
  int stripCount = 0;
  int fanCount = 0;
  // The points of the current primitive; null until the first begins.
  std::vector<Point<3, double>>* triangles = nullptr;
  std::vector<Point<3, double>>* out = nullptr;
  // When given, the vertex each point of `out` was made from; cleared when
  // a primitive other than a triangle list comes.
  std::vector<const double*>* sources = nullptr;
  // Crossing vertices made by combine; freed after the tessellator is gone.
  std::vector<double*> crossings;

  ~Context() {
    for (double* c : crossings) delete[] c;
  }
};

void CALLBACK OnBegin(GLenum type, void* data) {
  Context* ctx = static_cast<Context*>(data);
  ctx->type = static_cast<int>(type);
  // A later primitive replaces the points of an earlier one (with the edge
  // flag set there is only one).
  ctx->triangles = ctx->out;
  ctx->triangles->clear();
  if (ctx->sources) ctx->sources->clear();
  if (type == GL_TRIANGLE_STRIP) ctx->stripCount = 0;
  if (type == GL_TRIANGLE_FAN) ctx->fanCount = 0;
}

// Strips and fans are unrolled into separate triangles; with an edge-flag
// callback registered the tessellator sends triangles only.
void CALLBACK OnVertex(void* vertex, void* data) {
  Context* ctx = static_cast<Context*>(data);
  const double* c = static_cast<const double*>(vertex);
  const Point<3, double> p(c[0], c[1], c[2]);
  if (!ctx->triangles) return;
  auto& list = *ctx->triangles;
  switch (ctx->type) {
    case GL_TRIANGLES:
      list.push_back(p);
      if (ctx->sources) ctx->sources->push_back(c);
      return;
    case GL_TRIANGLE_STRIP:
      if (++ctx->stripCount > 3) {
        const Point<3, double> a = list[list.size() - 2];
        const Point<3, double> b = list[list.size() - 1];
        list.push_back(a);
        list.push_back(b);
      }
      list.push_back(p);
      break;
    case GL_TRIANGLE_FAN:
      if (ctx->fanCount > 2) {
        const Point<3, double> first = list[list.size() - ctx->fanCount];
        const Point<3, double> last = list[list.size() - 1];
        list.push_back(first);
        list.push_back(last);
        ctx->fanCount += 2;
      }
      list.push_back(p);
      ++ctx->fanCount;
      break;
    default:
      break;
  }
  ctx->sources = nullptr;
}

void CALLBACK OnEnd(void*) {}

void CALLBACK OnEdgeFlag(GLboolean) {}

void CALLBACK OnError(GLenum error, void*) {
  KX_LOG(mtTopic, Kx::Foundation::LogLevel_Error)
      << "Polygon Tesselation error: " << reinterpret_cast<const char*>(gluErrorString(error));
}

// A crossing of edges becomes a vertex of its own position only.
void CALLBACK OnCombine(GLdouble coords[3], void* [4], GLfloat[4], void** out, void* data) {
  Context* ctx = static_cast<Context*>(data);
  double* c = new double[3]{coords[0], coords[1], coords[2]};
  ctx->crossings.push_back(c);
  *out = c;
}

bool AllFinite(const Rings& rings) {
  for (const Ring& ring : rings)
    for (const Point<3, double>& p : ring)
      if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) return false;
  return true;
}

// The calling thread's tessellator, made and set up on its first polygon and
// kept: making one allocates its vertex cache and registers the callbacks,
// which cost more than cutting a small area. Each polygon starts it afresh
// (gluTessBeginPolygon) and leaves it dormant, errors included, so no state
// passes from one polygon to the next.
class Tessellator {
 public:
  Tessellator() : m_tess(gluNewTess()) {
    if (!m_tess) return;
    gluTessCallback(m_tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<_GLUfuncptr>(&OnBegin));
    gluTessCallback(m_tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<_GLUfuncptr>(&OnVertex));
    gluTessCallback(m_tess, GLU_TESS_END_DATA, reinterpret_cast<_GLUfuncptr>(&OnEnd));
    gluTessCallback(m_tess, GLU_TESS_ERROR_DATA, reinterpret_cast<_GLUfuncptr>(&OnError));
    gluTessCallback(m_tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<_GLUfuncptr>(&OnCombine));
    gluTessCallback(m_tess, GLU_TESS_EDGE_FLAG, reinterpret_cast<_GLUfuncptr>(&OnEdgeFlag));
    gluTessProperty(m_tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_NONZERO);
  }
  ~Tessellator() {
    if (m_tess) gluDeleteTess(m_tess);
  }
  Tessellator(const Tessellator&) = delete;
  Tessellator& operator=(const Tessellator&) = delete;

  GLUtesselator* Get() const { return m_tess; }

 private:
  GLUtesselator* m_tess;
};

// Cuts `rings` with the calling thread's tessellator; `sources`, when given,
// receives the vertex each point came from (see Context).
bool Cut(const Rings& rings, std::vector<Point<3, double>>& triangles, std::vector<const double*>* sources) {
  thread_local const Tessellator tessellator;
  GLUtesselator* tess = tessellator.Get();
  if (!tess) {
    KX_LOG(mtTopic, Kx::Foundation::LogLevel_Error) << "No tessellator for a polygon";
    return false;
  }
  Context ctx;
  ctx.out = &triangles;
  ctx.sources = sources;
  gluTessBeginPolygon(tess, &ctx);
  for (const Ring& ring : rings) {
    gluTessBeginContour(tess);
    for (const Point<3, double>& p : ring) {
      gluTessNormal(tess, 0, 0, 1);
      // The tessellator reads the point's storage until the polygon ends;
      // the rings are not changed during the call.
      double* coords = const_cast<double*>(p.data());
      gluTessVertex(tess, coords, coords);
    }
    gluTessEndContour(tess);
  }
  gluTessEndPolygon(tess);
  if (sources && !ctx.sources) sources->clear();
  return ctx.triangles != nullptr;
}

// Most areas are convex quadrilaterals (blocks, plots, buildings), and the
// tessellator's sweep costs far more than such an area is worth. For a
// strictly convex quadrilateral every test the tessellator makes is either
// the order in which its sweep meets two corners (by x, then y) or the turn
// of three corners, and any three corners of a convex quadrilateral turn as
// its ring does. So all quadrilaterals whose corners come in the same sweep
// order, counted by place in the ring, and whose rings turn the same way,
// are cut into the same corners in the same order. The first of each of
// these 48 kinds on a thread goes to the tessellator, which shows which
// corners its triangles take; the others take the same corners, which are
// the very triangles the tessellator would make. A quadrilateral whose
// turns are small against the square of its size goes to the tessellator
// every time: there rounding in its tests could decide otherwise.
class QuadrilateralCuts {
 public:
  static constexpr int kKinds = 48;

  // The kind of a four-point ring, or -1.
  static int KindOf(const Ring& points) {
    // Read once: indexing a deque costs a division per access.
    const std::array<Point<3, double>, 4> ring{points[0], points[1], points[2], points[3]};
    double minX = ring[0][0], maxX = minX, minY = ring[0][1], maxY = minY;
    for (const Point<3, double>& p : ring) {
      // The tessellator clamps coordinates past 1e150 and says so.
      if (std::abs(p[0]) > 1e150 || std::abs(p[1]) > 1e150) return -1;
      minX = std::min(minX, p[0]);
      maxX = std::max(maxX, p[0]);
      minY = std::min(minY, p[1]);
      maxY = std::max(maxY, p[1]);
    }
    const double size2 = (maxX - minX) * (maxX - minX) + (maxY - minY) * (maxY - minY);
    int turn = 0;
    for (size_t i = 0; i < 4; ++i) {
      const Point<3, double>& a = ring[i];
      const Point<3, double>& b = ring[(i + 1) % 4];
      const Point<3, double>& c = ring[(i + 2) % 4];
      const double cross = (b[0] - a[0]) * (c[1] - b[1]) - (b[1] - a[1]) * (c[0] - b[0]);
      if (!(std::abs(cross) > 1e-9 * size2)) return -1;
      const int sign = cross > 0 ? 1 : -1;
      if (turn != 0 && sign != turn) return -1;
      turn = sign;
    }
    // Strictly convex: the corners are distinct, the sweep order is total.
    std::array<int, 4> order{0, 1, 2, 3};
    std::sort(order.begin(), order.end(), [&ring](int l, int r) {
      return ring[l][0] < ring[r][0] || (ring[l][0] == ring[r][0] && ring[l][1] < ring[r][1]);
    });
    // The order's number among the 24 (its Lehmer code).
    int code = 0;
    for (int i = 0; i < 4; ++i) {
      int smaller = 0;
      for (int j = i + 1; j < 4; ++j) smaller += order[j] < order[i];
      code = code * (4 - i) + smaller;
    }
    return code * 2 + (turn > 0 ? 1 : 0);
  }

  // Fills `triangles` from the cut learnt for `kind`; false when there is none yet.
  bool Apply(int kind, const Ring& ring, std::vector<Point<3, double>>& triangles) const {
    const std::vector<uint8_t>& corners = m_corners[kind];
    if (corners.empty()) return false;
    for (const uint8_t corner : corners) triangles.push_back(ring[corner]);
    return true;
  }

  // Remembers which corners of `ring` the tessellator's points came from.
  void Learn(int kind, const Ring& ring, const std::vector<const double*>& sources) {
    std::vector<uint8_t> corners;
    for (const double* source : sources) {
      uint8_t corner = 0;
      while (corner < 4 && ring[corner].data() != source) ++corner;
      if (corner == 4) return;
      corners.push_back(corner);
    }
    if (corners.size() == 6) m_corners[kind] = std::move(corners);
  }

 private:
  std::array<std::vector<uint8_t>, kKinds> m_corners;
};

}  // namespace

bool tessellate(const Rings& rings, std::vector<Kx::math::Point<3, double>>& triangles) {
  triangles.clear();
  if (!AllFinite(rings)) {
    KX_LOG(mtTopic, Kx::Foundation::LogLevel_Error) << "Polygon with non-finite points is not filled";
    return false;
  }
  return Cut(rings, triangles, nullptr);
}

bool polygonToTriangles(const Rings& rings, std::vector<Kx::math::Point<3, double>>& triangles) {
  triangles.clear();
  if (!AllFinite(rings)) {
    KX_LOG(mtTopic, Kx::Foundation::LogLevel_Error) << "Polygon with non-finite points is not filled";
    return false;
  }
  const int kind = rings.size() == 1 && rings.front().size() == 4 ? QuadrilateralCuts::KindOf(rings.front()) : -1;
  if (kind < 0) return Cut(rings, triangles, nullptr);
  thread_local QuadrilateralCuts cuts;
  if (cuts.Apply(kind, rings.front(), triangles)) return true;
  std::vector<const double*> sources;
  const bool cut = Cut(rings, triangles, &sources);
  if (cut && sources.size() == triangles.size()) cuts.Learn(kind, rings.front(), sources);
  return cut;
}

Triangles polygonToTriangles(const Rings& rings) {
  std::vector<Point<3, double>> points;
  if (!polygonToTriangles(rings, points)) return Triangles();
  return std::make_shared<std::deque<Point<3, double>>>(points.begin(), points.end());
}

bool intersect(const Kx::math::Point2<double>& p1, const Kx::math::Point2<double>& p2,
               const Kx::math::Vec2<double>& d1, const Kx::math::Vec2<double>& d2, Kx::math::Point2<double>& out,
               double& t) {
  const double den = d2[1] * d1[0] - d2[0] * d1[1];
  if (den == 0) return false;
  t = (d2[0] * (p1[1] - p2[1]) - d2[1] * (p1[0] - p2[0])) / den;
  out = Kx::math::Point2<double>(p1[0] + t * d1[0], p1[1] + t * d1[1]);
  return true;
}

}  // namespace triangulator
}  // namespace Kx
