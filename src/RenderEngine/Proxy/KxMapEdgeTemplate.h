#pragma once
// One line feature over a point type: road and line edges of vector tiles
// (tile-relative global points) and route edges (route points). Copies share
// their points, so a builder or route holding a copy sees points added later
// through the original; style and traffic spans are copied.
#include <deque>
#include <memory>
#include <string>

#include "RenderEngine/Proxy/TrafficSegment.h"

template <typename P>
class KxMapEdgeTemplate {
 public:
  using Points = std::deque<P>;

  explicit KxMapEdgeTemplate(const std::string& style_) : points(std::make_shared<Points>()), style(style_) {}

  std::shared_ptr<Points> points;
  std::string style;  // the edge's style key
  std::deque<TrafficSegment> leftTraffic;
  std::deque<TrafficSegment> rightTraffic;
};
