#pragma once
// How an arrow of a vector tile is drawn.
#include <cstdint>

enum eKxMapArrowStyle : int32_t {
  eKxMapArrowStyle_Full = 0,       // shaft and head
  eKxMapArrowStyle_HeadOnly = 1,
  eKxMapArrowStyle_LabelLine = 2,  // a line from a label to its feature
};
