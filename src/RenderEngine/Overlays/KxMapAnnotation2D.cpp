/*
 * Keeps an icon's rectangle in screen pixels and serves it both to drawing and to picking. The
 * constructor and Reposition write the quad into a vertex list, and the next GetVBO turns that
 * list into a buffer and drops it, so a non-null list means the buffer is out of date. Hit works
 * from the stored rectangle instead of the buffer, so it follows a Reposition at once, even before
 * the next draw.
 */
#include "RenderEngine/Overlays/KxMapAnnotation2D.h"

#include <cfloat>
#include <cmath>

#include "RenderEngine/Builders/KxMapVertexWriters.h"
#include "RenderEngine/Camera/KxMapCamera.h"
#include "RenderEngine/Gpu/KxMapTexture.h"
#include "foundation/Math/OrientedBoundingTetragon2.h"

using Kx::math::Point2;
using Kx::math::Point3;

namespace {

// One counter serves all annotations, whichever thread makes them. Relaxed order is enough because
// the number publishes no other data; it only has to be unique and rising.
uint64_t NextMadeAs() {
  static std::atomic<uint64_t> made{0};
  return made.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

KxMapAnnotation2D::KxMapAnnotation2D(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface, float x,
                                     float y, uint32_t width, uint32_t height, float left, float bottom, float right,
                                     float top, const std::shared_ptr<KxMapTexture>& texture, eKxMapLayer layer,
                                     const std::string& name)
    : m_x(x),
      m_y(y),
      m_width(width),
      m_height(height),
      m_layer(layer),
      m_madeAs(NextMadeAs()),
      m_iconTexture(std::make_shared<IconTextureInfo>(texture, name, left, bottom, right, top)),
      m_vertices(std::make_shared<std::vector<VertexType>>()),
      m_renderInterface(renderInterface) {
  Build();
}

// Needs a non-null m_vertices, which GetVBO clears, so a fresh list must be set first. With y
// down, m_y is the top edge: x 10, y 20, width 30, height 40 gives (40, 20), (10, 20), (40, 60),
// (10, 60).
void KxMapAnnotation2D::Build() {
  const float w = static_cast<float>(m_width), h = static_cast<float>(m_height);
  addVertex(*m_vertices, Point3<float>(m_x + w, m_y, 0), Point2<float>(1, 1));
  addVertex(*m_vertices, Point3<float>(m_x, m_y, 0), Point2<float>(0, 1));
  addVertex(*m_vertices, Point3<float>(m_x + w, m_y + h, 0), Point2<float>(1, 0));
  addVertex(*m_vertices, Point3<float>(m_x, m_y + h, 0), Point2<float>(0, 0));
}

bool KxMapAnnotation2D::Drawn() const {
  if (!IsEnabled() || !GetDrawMe()) return false;
  return m_iconTexture && m_iconTexture->texture && m_iconTexture->texture->IsLoaded();
}

const std::shared_ptr<KxMapAnnotation2D::VBO>& KxMapAnnotation2D::GetVBO() {
  if (m_vertices) {
    m_vbo = std::make_shared<VBO>(m_renderInterface, m_vertices);
    m_vertices.reset();
  }
  return m_vbo;
}

void KxMapAnnotation2D::Reposition(float x, float y, uint32_t width, uint32_t height) {
  m_x = x;
  m_y = y;
  m_width = width;
  m_height = height;
  // A fresh list: a quad not yet drawn is replaced, not drawn beside the new.
  m_vertices = std::make_shared<std::vector<VertexType>>();
  Build();
}

std::optional<Point2<float>> KxMapAnnotation2D::Calc2DPos(const Point3<float>& point,
                                                          const Kx::math::Matrix<float>& matrix, float width,
                                                          float height) {
  const Point3<float> n = Kx::math::transform(matrix, point);
  // Written as a negated range test so that a NaN depth is rejected too.
  if (!(n[2] >= -1.0f && n[2] <= 1.0f)) return std::nullopt;
  // Maps -1..1 to pixels and flips y: on an 800 x 600 screen (0, 0) lands at (400, 300) and (-1,
  // 1) at (0, 0).
  return Point2<float>((n[0] + 1.0f) * 0.5f * width, (1.0f - n[1]) * 0.5f * height);
}

IKxMapEngine::AnnotationSearchResult KxMapAnnotation2D::Hit(unsigned x, unsigned y, const KxMapCamera& camera) const {
  IKxMapEngine::AnnotationSearchResult result;
  result.m_fractionX = result.m_fractionY = FLT_MAX;

  const Kx::math::Matrix<float> matrix = camera.GetAnnotation2DMatrix();
  const Kx::math::Vec2<float> screen = camera.GetScreenSize();
  const float w = static_cast<float>(m_width), h = static_cast<float>(m_height);
  const auto a = Calc2DPos(Point3<float>(m_x, m_y, 0), matrix, screen[0], screen[1]);
  const auto b = Calc2DPos(Point3<float>(m_x + w, m_y, 0), matrix, screen[0], screen[1]);
  const auto c = Calc2DPos(Point3<float>(m_x, m_y + h, 0), matrix, screen[0], screen[1]);
  const auto d = Calc2DPos(Point3<float>(m_x + w, m_y + h, 0), matrix, screen[0], screen[1]);
  if (!a || !b || !c || !d) return result;

  const Point2<float> p(static_cast<float>(x), static_cast<float>(y));
  // An icon without area has no inside (its fractions would divide by 0).
  const bool hasArea = (*d)[0] != (*a)[0] && (*d)[1] != (*a)[1];
  // The corners go round the outline, a, b, d, c; in the order a, b, c, d the edges would cross.
  if (hasArea && Kx::math::surrounds(p, *a, *b, *d, *c)) {
    // With a at (100, 50), d at (164, 82) and a 64 x 32 icon, a touch at (116, 58) gives u = v =
    // 0.25, so texel (16, 24). The fraction v runs down from the top edge while the texel y runs
    // up.
    const float u = (p[0] - (*a)[0]) / ((*d)[0] - (*a)[0]);
    const float v = (p[1] - (*a)[1]) / ((*d)[1] - (*a)[1]);
    result.m_distance = 0;
    result.m_texelX = w * u;
    result.m_texelY = h * (1.0f - v);  // upwards from the bottom edge
    result.m_fractionX = u;
    result.m_fractionY = v;
    return result;
  }
  // Each axis adds only what lies beyond the box, 0 within its span: for the same icon a touch at
  // (170, 90) has dx 6 and dy 8, a distance of 10.
  const float dx = p[0] < (*a)[0] ? (*a)[0] - p[0] : p[0] > (*d)[0] ? p[0] - (*d)[0] : 0.0f;
  const float dy = p[1] < (*a)[1] ? (*a)[1] - p[1] : p[1] > (*d)[1] ? p[1] - (*d)[1] : 0.0f;
  result.m_distance = std::sqrt(dx * dx + dy * dy);
  return result;
}
