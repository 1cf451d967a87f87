#pragma once
// The common part of the area builders: triangle-list draw ranges grouped
// by polygon style key.
#include <cstdint>
#include <deque>
#include <string>
#include <utility>

class KxMapBasePolygonBuilder {
 public:
  struct Segment {
    uint32_t first = 0;
    uint32_t count = 0;  // a multiple of three
  };

  // Groups of ranges, each with its style key; a key may recur.
  using SegmentGroups = std::deque<std::pair<std::string, std::deque<Segment> > >;
};
