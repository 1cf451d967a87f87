#pragma once
// A span of traffic: on input the edge points it covers, in the built
// traffic render data the vertices it covers and the style of its road.
#include <cstdint>
#include <string>

#include "foundation/Math/KxMapCRC.h"

struct TrafficSegment {
  TrafficSegment() = default;
  // The vector data writes an empty style: a span's traffic style is found
  // through its id in the tile's traffic flows.
  TrafficSegment(const KxMapCRC& trafficId_, uint32_t first_, uint32_t count_, const std::string& style_)
      : trafficId(trafficId_), first(first_), count(count_), style(style_) {}

  KxMapCRC trafficId;
  uint32_t first = 0;
  uint32_t count = 0;  // as the source gives it
  std::string style;
};

// Orders spans by their first point (or vertex).
inline bool compTrafficSegment(const TrafficSegment& a, const TrafficSegment& b) { return a.first < b.first; }
