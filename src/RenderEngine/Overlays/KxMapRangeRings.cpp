/*
 * Builds the filled discs of two range rings and, on request, their border strips. SetRadius
 * rebuilds the fills when a radius has changed enough, and sets draw scales that hide the jump;
 * Smooth, called repeatedly, eases those scales back to 1. GetBorderVBO makes strips from the
 * radii and segment count that SetRadius left, and caches them until the next rebuild.
 */
#include "RenderEngine/Overlays/KxMapRangeRings.h"

#include <algorithm>
#include <cmath>

#include "RenderEngine/Config/KxMapStyleParamsUtil.h"

KxMapRangeRings::KxMapRangeRings(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                                 Settings settings)
    : m_renderInterface(renderInterface), m_settings(std::move(settings)) {}

void KxMapRangeRings::SetRadius(float radius1, float radius2) {
  const float radius[2] = {std::min(radius1, KxMapVehicleGeometry::kFillHalfSide),
                           std::min(radius2, KxMapVehicleGeometry::kFillHalfSide)};
  const bool built = m_fillVBO && m_segments;
  // Compared with the radii last built, not last given, so small changes add up until they count.
  // Built at 100, a radius of 105 is ignored and 106 rebuilds.
  if (built && std::fabs(radius[0] - m_radius[0]) < 6 && std::fabs(radius[1] - m_radius[1]) < 6) return;
  // Going from 100 to 200 halves the scale, so the new disc first appears at the old size. The
  // first build has no old size and skips this.
  if (m_fillVBO || m_segments) {
    // Drawn at the old size first, then eased to the new one.
    for (int i = 0; i < 2; ++i) m_scale[i] *= m_radius[i] / radius[i];
  }
  m_radius[0] = radius[0];
  m_radius[1] = radius[1];
  // The larger radius sets one count for both rings, and for their borders.
  m_segmentCount = KxMapVehicleGeometry::SegmentCount(std::max(radius[0], radius[1]), m_settings.roundError);

  auto vertices = std::make_shared<std::vector<KxMapVehicleGeometry::FillVertex>>();
  auto segments = std::make_shared<std::vector<Segment>>();
  KxMapVehicleGeometry::AppendRangeRingFill(*vertices, m_segmentCount, radius[0]);
  // Both discs share one vertex buffer; each segment records its first vertex and its vertex
  // count.
  const unsigned first = static_cast<unsigned>(vertices->size());
  segments->emplace_back(m_settings.color1, m_settings.borderColor1, 0u, first, m_scale[0]);
  KxMapVehicleGeometry::AppendRangeRingFill(*vertices, m_segmentCount, radius[1]);
  segments->emplace_back(m_settings.color2, m_settings.borderColor2, first,
                         static_cast<unsigned>(vertices->size()) - first, m_scale[1]);
  m_segments = segments;
  m_fillVBO = std::make_shared<FillVBO>(m_renderInterface, vertices);
  // The cached strips belong to the old radii and segment count.
  m_borderCache[0].clear();
  m_borderCache[1].clear();
}

void KxMapRangeRings::Smooth(float k) {
  // Each call removes the fraction k of the distance to 1: from 0.5 with k = 0.25 to 0.625.
  for (int i = 0; i < 2; ++i) m_scale[i] = m_scale[i] - k * (m_scale[i] - 1.0f);
  if (!m_segments) return;
  for (int i = 0; i < 2; ++i) (*m_segments)[i].drawScale = m_scale[i];
}

std::vector<std::shared_ptr<KxMapRangeRings::BorderVBO>> KxMapRangeRings::GetBorderVBO(float zoom,
                                                                                     float distance) const {
  // Must hold at least one width, as the last index is taken as size() - 1. With three widths,
  // zoom 1.5 picks level 2, and so does zoom 7.
  const std::vector<float>& widths = m_settings.borderWidths;
  // The nearest level; levels past the list use its last entry.
  const unsigned level = std::min(KxMapStyleParamsUtil::TruncateToUnsigned(static_cast<double>(zoom) + 0.5),
                                  static_cast<unsigned>(widths.size() - 1));
  const float halfWidth = widths[level] * distance;
  std::vector<std::shared_ptr<BorderVBO>> borders(2);
  for (int i = 0; i < 2; ++i) {
    // A border as wide as the radius leaves no ring to draw, so the entry stays null.
    if (!(halfWidth < m_radius[i])) continue;
    auto found = m_borderCache[i].find(level);
    // The width depends on the distance, so a strip is reused for exactly the same distance;
    // another one replaces it at this level.
    if (found != m_borderCache[i].end() && found->second.first == distance) {
      borders[i] = found->second.second;
      continue;
    }
    borders[i] = std::make_shared<BorderVBO>(m_renderInterface,
                                             KxMapVehicleGeometry::BuildRingStrip(m_radius[i], halfWidth, m_segmentCount));
    m_borderCache[i][level] = {distance, borders[i]};
  }
  return borders;
}
