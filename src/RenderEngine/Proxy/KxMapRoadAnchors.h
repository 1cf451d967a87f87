#pragma once
// Where the billboard label of a road stands: at the end of the road nearer
// the vehicle (the last on a tie) while the tiles know where the vehicle
// is, else at half the road's length. A tile places its labels so when it
// is made; a view at rest places them again for where the vehicle is then,
// so that the still picture is the one a tile made then would show.
#include <deque>
#include <optional>

#include "foundation/Math/Point.h"

class KxMapRoadAnchors {
 public:
  // The road's points relative to the tile origin `origin`; a road without
  // points stands at the origin.
  KxMapRoadAnchors(const std::deque<Kx::math::Point<3, double> >& points, const Kx::math::Point3<double>& origin);

  // The global point the label stands on for the vehicle at `vehicle`
  // (global; the copy beside the tile counts, across the 180th meridian
  // too), or for no vehicle.
  Kx::math::Point3<double> At(const std::optional<Kx::math::Point3<double> >& vehicle) const;

 private:
  Kx::math::Point3<double> m_origin;
  // Relative to the origin.
  Kx::math::Point3<double> m_first;
  Kx::math::Point3<double> m_last;
  Kx::math::Point3<double> m_middle;
};
