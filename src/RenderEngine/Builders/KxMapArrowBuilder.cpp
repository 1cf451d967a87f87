/*
 * Turns the arrows and label lines of one tile into triangles and hands them to that tile. The
 * constructor does the geometry: BuildArrow appends the vertices of each arrow to one shared list
 * and records the range it filled, under arrows or under label lines. Deliver later passes the
 * finished ranges and vertices on as render data and computes nothing itself. Positions are
 * relative to the tile's origin, and widths are scaled by two to the power of the zoom level.
 */
#include "RenderEngine/Builders/KxMapArrowBuilder.h"

#include <cmath>

#include "RenderEngine/Builders/KxMapRenderData.h"
#include "RenderEngine/Builders/KxMapVertexWriters.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "foundation/Log.h"
#include "foundation/Math/DM5Position.h"
#include "foundation/Math/Vec.h"

using Kx::Foundation::LogLevel_Verbose;
using Kx::math::Point2f;
using Kx::math::Point3d;
using Kx::math::Vec3d;

KX_LOG_INIT();
static Kx::Foundation::Topic s_topic("KxMapArrowBuilder");

KxMapArrowBuilder::KxMapArrowBuilder(std::weak_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                                     const std::shared_ptr<KxMapTile>& tile, double arrowWidth,
                                     const KxMapColor& arrowColor, double lineWidth, const KxMapColor& lineColor,
                                     const std::shared_ptr<Arrows>& arrows)
    : m_tile(tile),
      m_segments(std::make_shared<Segments>()),
      m_vertices(std::make_shared<Vertices>()),
      m_renderInterface(renderInterface),
      m_arrowWidth(arrowWidth),
      m_arrowColor(arrowColor),
      m_lineWidth(lineWidth),
      m_lineColor(lineColor) {
  // Both range lists are made before the early return, so a builder without arrows still delivers
  // lists that exist and are merely empty.
  m_segments->arrows = std::make_shared<std::deque<ArrowSegment> >();
  m_segments->labelLines = std::make_shared<std::deque<LabelLineSegment> >();
  if (!tile || !arrows) return;
  // Zoom level 3 gives 8, so a width of 5 becomes 40.
  const float scale = std::ldexp(1.0f, static_cast<int>(tile->GetZoomLevel()));
  for (const KxMapBaseVectorDataImpl::LLHArrow& arrow : *arrows) BuildArrow(arrow, tile->GetOrigin(), scale);
}

KxMapArrowBuilder::~KxMapArrowBuilder() = default;

void KxMapArrowBuilder::BuildArrow(const KxMapBaseVectorDataImpl::LLHArrow& arrow, const Point3d& origin, float scale) {
  const size_t count = arrow.points.size();
  // The range test relies on the order of the enum values. A style that passes it and is neither a
  // label line nor head only falls through to the full arrow at the end.
  if (count < 2 || arrow.style < eKxMapArrowStyle_Full || arrow.style > eKxMapArrowStyle_LabelLine) {
    KX_LOG(s_topic, LogLevel_Verbose) << "KxMapArrowBuilder: an arrow of " << count << " points and style "
                                      << static_cast<int>(arrow.style) << " is skipped";
    return;
  }
  const Vec3d a = Kx::math::DM5Position(arrow.points.front()).Raw() - origin;
  const Vec3d b = Kx::math::DM5Position(arrow.points.back()).Raw() - origin;
  // The test below is negated so that a NaN length fails it as well as zero; the division by the
  // length then has a finite, positive divisor.
  const double length = Kx::math::magnitude(b - a);
  // Without a length there is no direction to draw along.
  if (!(length > 0) || !std::isfinite(length)) {
    KX_LOG(s_topic, LogLevel_Verbose) << "KxMapArrowBuilder: an arrow whose ends coincide is skipped";
    return;
  }
  const Vec3d d = (b - a) * (1.0 / length);
  Vertices& vertices = *m_vertices;
  // Taken before the first vertex is added, because the recorded range must start where this
  // arrow's triangles do.
  const auto first = static_cast<uint32_t>(vertices.size());
  auto add = [&vertices](const Vec3d& p, double u, double v, const KxMapColor& color) {
    addVertex(vertices, Kx::math::toPoint(p), Kx::math::Point2d(u, v), color);
  };

  if (arrow.style == eKxMapArrowStyle_LabelLine) {
    // u runs along the line (0 at the last point), v across it.
    const Vec3d q = d * (double(scale) * m_lineWidth);
    // A quarter turn in x and y, z kept. The line reaches this far to either side: with a scale of
    // 8 and a line width of 10, q is 80 long, m is 2.4 and the line is 4.8 wide.
    const Vec3d m = Vec3d(q[1], -q[0], q[2]) * 0.03;
    add(b - m, 0, 0, m_lineColor);
    add(a - m, 1, 0, m_lineColor);
    add(b + m, 0, 1, m_lineColor);
    add(a - m, 1, 0, m_lineColor);
    add(a + m, 1, 1, m_lineColor);
    add(b + m, 0, 1, m_lineColor);
    m_segments->labelLines->push_back(LabelLineSegment{first, 6});
    return;
  }

  // The strip is 2|w| wide; u runs across it, v along it.
  const Vec3d w = d * (double(scale) * m_arrowWidth);
  const Vec3d n(w[1], -w[0], w[2]);
  // The head takes up 1.2 half-widths behind the tip, however long the arrow is.
  const Vec3d head = b - w * 1.2;
  const KxMapColor& color = m_arrowColor;
  if (arrow.style == eKxMapArrowStyle_HeadOnly) {
    add(b - n, 0, 0, color);
    add(head - n, 0, 1, color);
    add(b + n, 1, 0, color);
    add(head - n, 0, 1, color);
    add(head + n, 1, 1, color);
    add(b + n, 1, 0, color);
    m_segments->arrows->push_back(ArrowSegment{first, 6});
    return;
  }
  // An arrow shorter than twice its half-width is drawn at that length,
  // ending at the last point, without a middle.
  const bool isLong = 2 * Kx::math::magnitude(w) <= length;
  // Head and tail need 1.2 + 0.8 = 2 half-widths. With |w| = 5 and a length of 10 both meet 4
  // units from the first point and the middle has no extent. With a length of 6 the tail starts at
  // the head and the end lies 4 units behind the first point.
  const Vec3d tail = isLong ? Vec3d(a + w * 0.8) : head;
  const Vec3d end = isLong ? a : Vec3d(b - w * 2.0);
  // Head.
  add(b - n, 0, 1, color);
  add(head - n, 0, 0.4, color);
  add(b + n, 1, 1, color);
  add(head - n, 0, 0.4, color);
  add(head + n, 1, 0.4, color);
  add(b + n, 1, 1, color);
  // The middle, stretched at one v.
  add(head - n, 0, 0.4, color);
  add(tail - n, 0, 0.4, color);
  add(head + n, 1, 0.4, color);
  add(tail - n, 0, 0.4, color);
  add(tail + n, 1, 0.4, color);
  add(head + n, 1, 0.4, color);
  // Tail.
  add(tail - n, 0, 0.4, color);
  add(end - n, 0, 0, color);
  add(tail + n, 1, 0.4, color);
  add(end - n, 0, 0, color);
  add(end + n, 1, 0, color);
  add(tail + n, 1, 0.4, color);
  m_segments->arrows->push_back(ArrowSegment{first, 18});
}

// Both weak pointers are locked for the whole call, so neither object can go away between the
// check and the handover.
bool KxMapArrowBuilder::Deliver() {
  const std::shared_ptr<KxMapTile> tile = m_tile.lock();
  const std::shared_ptr<Kx::Graphics::RenderInterface> device = m_renderInterface.lock();
  if (!tile || !device) return true;
  tile->SetArrowRenderData(std::make_shared<KxMapRenderData<KxMapArrowBuilder> >(device, m_segments, m_vertices));
  return true;
}
