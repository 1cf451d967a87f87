#pragma once
// A closed range that a number from the host is held to before the engine
// uses it: an eye distance of 1e300 or a negative one would make the camera
// see the whole world at the finest level, and a huge offset or scale turns
// the camera's matrices into infinities.
#include "RenderEngine/Config/KxMapEngineEnums.h"

class KxMapValueRange {
 public:
  constexpr KxMapValueRange(double lower, double upper) : m_lower(lower), m_upper(upper) {}

  // Every finite number.
  static KxMapValueRange Any();
  // The zoom levels a view may be held to and start at.
  static constexpr KxMapValueRange Zoom() { return KxMapValueRange(-10.0, 30.0); }
  // The range of each double parameter of the engine interface (of each
  // element for the per-level list); Any beyond the table.
  static KxMapValueRange Of(KxMapEngineEnums::eParameterDouble parameter);

  double Lower() const { return m_lower; }
  double Upper() const { return m_upper; }
  // A finite value held to the range.
  double Clamp(double value) const;

 private:
  double m_lower;
  double m_upper;
};
