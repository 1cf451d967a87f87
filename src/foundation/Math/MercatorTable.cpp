/*
 * Samples the Mercator formula once, in the constructor, so that a lookup costs one linear
 * interpolation instead of a tangent and a logarithm.
 */
#include "foundation/Math/MercatorTable.h"

#include <cmath>

namespace Kx {
namespace math {

MercatorTable::MercatorTable(std::size_t count) : m_entries(count, 0.0) {
  const double pi = 3.141592653589793;
  const double step = LatitudeSpan / static_cast<double>(count - 2);
  // The second 1 gives a latitude at the northern limit, where x is n - 2, an entry i + 1 to read.
  m_entries[count - 2] = 1.0;
  m_entries[count - 1] = 1.0;
  double lat = -LatitudeLimit;
  // With count 4 the step is 85.0511, and entry 1, the equator, gets 0.5.
  for (std::size_t i = 1; i + 2 < count; ++i) {
    lat += step;
    m_entries[i] = std::log(std::tan((lat + 90.0) * pi / 360.0)) / (2.0 * pi) + 0.5;
  }
}

double MercatorTable::lookup(double lat) const {
  const std::size_t n = m_entries.size();
  const double x = static_cast<double>(n - 2) * (lat + LatitudeLimit) / LatitudeSpan;
  if (std::isnan(x)) return x;
  // Compared as doubles first, so a huge latitude never reaches the integer
  // conversion.
  if (x < 0.0) return m_entries[0];
  if (!(x < static_cast<double>(n - 1))) return m_entries[n - 1];
  const double k = std::floor(x);
  const std::size_t i = static_cast<std::size_t>(k);
  return m_entries[i] + (x - k) * (m_entries[i + 1] - m_entries[i]);
}

}  // namespace math
}  // namespace Kx
