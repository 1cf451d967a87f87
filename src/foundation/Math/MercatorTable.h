#pragma once
#include <cstddef>
#include <vector>

namespace Kx {
namespace math {

// Precomputed normalised Mercator y over the latitudes -85.0511 to +85.0511,
// looked up by linear interpolation. Immutable once built, so any thread may
// read it without a lock.
class MercatorTable {
 public:
  static constexpr double LatitudeLimit = 85.0511;
  static constexpr double LatitudeSpan = 170.1022;

  // count >= 3 entries: entry 0 is 0, the last two are 1, and entry i stands
  // for the latitude -85.0511 + i·170.1022/(count - 2).
  explicit MercatorTable(std::size_t count);

  // 0 south and 1 north of the limit; a NaN latitude gives NaN.
  double lookup(double lat) const;

  std::size_t size() const { return m_entries.size(); }
  double entry(std::size_t i) const { return m_entries[i]; }

 private:
  std::vector<double> m_entries;
};

}  // namespace math
}  // namespace Kx
