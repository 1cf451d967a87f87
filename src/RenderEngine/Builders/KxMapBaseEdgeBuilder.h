#pragma once
// The common part of the road and route edge builders: edge types and the
// draw ranges of edge strips, kept per draw group.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>

#include "foundation/Math/KxMapCRC.h"

class KxMapBaseEdgeBuilder {
 public:
  // How a range of strips is drawn.
  enum eEdgeType {
    ePlain = 0,     // the stroke of draw group 1
    eOutline = 1,   // the same strip in draw group 2
    eTextured = 2,  // a patterned stroke
    eTraffic = 3,   // a traffic strip
  };

  // One or more neighbouring triangle strips of one style.
  struct Segment {
    uint32_t first = 0;
    uint32_t count = 0;
    std::string style;
    eEdgeType type = ePlain;
  };

  // The ranges of each draw group.
  using SegmentMap = std::map<KxMapCRC, std::shared_ptr<std::deque<Segment> > >;
};
