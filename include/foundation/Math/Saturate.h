#pragma once
#include <cfloat>
#include <cmath>
#include <limits>
#include <type_traits>

// Conversions of doubles from outside (documents, messages) into narrower
// types that stay defined for every input: values beyond the target's range
// take its nearest limit instead of an undefined conversion.
namespace Kx {
namespace math {

// A finite value beyond the float range becomes +-FLT_MAX; infinities and NaN
// stay what they are.
inline float saturatingFloat(double value) {
  if (std::isfinite(value) && std::fabs(value) > FLT_MAX) return value > 0 ? FLT_MAX : -FLT_MAX;
  return static_cast<float>(value);
}

// The integer part of value (truncated towards zero), clamped to the range of
// T; NaN gives 0.
template <typename T>
T saturatingIntegerPart(double value) {
  static_assert(std::is_integral<T>::value, "an integer target");
  if (std::isnan(value)) return 0;
  if (value >= static_cast<double>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
  if (value <= static_cast<double>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
  return static_cast<T>(value);
}

}  // namespace math
}  // namespace Kx
