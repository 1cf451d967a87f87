#include "foundation/Math/KxMapTriangulator.h"

#include <GL/glu.h>

#include <algorithm>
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
      break;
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

}  // namespace

bool polygonToTriangles(const Rings& rings, std::vector<Kx::math::Point<3, double>>& triangles) {
  triangles.clear();
  if (!AllFinite(rings)) {
    KX_LOG(mtTopic, Kx::Foundation::LogLevel_Error) << "Polygon with non-finite points is not filled";
    return false;
  }
  thread_local const Tessellator tessellator;
  GLUtesselator* tess = tessellator.Get();
  if (!tess) {
    KX_LOG(mtTopic, Kx::Foundation::LogLevel_Error) << "No tessellator for a polygon";
    return false;
  }
  Context ctx;
  ctx.out = &triangles;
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
  return ctx.triangles != nullptr;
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
