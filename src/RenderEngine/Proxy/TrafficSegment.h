#pragma once
// A span of traffic: on input the edge points it covers, in the built
// traffic render data the vertices it covers and the style of its road.
#include <cstdint>
#include <string>

#include "foundation/Math/KxMapCRC.h"

struct TrafficSegment {
  KxMapCRC trafficId;
  uint32_t first = 0;
  uint32_t count = 0;
  std::string style;
};
