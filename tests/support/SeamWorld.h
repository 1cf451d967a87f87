#pragma once
// A loopback tile service of a world that repeats every 180 degrees of
// longitude, for scenes at the world's seam: a tile's content depends on its
// level, its row and its column modulo half the level's columns, never on
// the column itself, so a view centred on the 180th meridian sees what its twin
// centred on Greenwich sees, half a world away.
//
// Along the parallel kHighwayLatitude runs the highway "Ring Road": each
// tile it crosses, at every level, carries its piece from the tile's west
// edge to its east edge in 9 points, so the tile just west of the 180th
// meridian ends it with a point at +180.0, as a server that clips roads at
// tile edges writes it (its twin's ends at 0.0). The piece carries the
// highway's name four times, each along one quarter of it, the last ending
// on the tile's east edge; its right side is congested (red), its left side
// slow (yellow), each one traffic span of the whole piece, and its traffic
// tile holds an accident at 3 % and road works at 97 % of the piece, so
// that the incidents of neighbouring tiles lie close together where the
// tiles meet. Just north, "Mill Street" runs along kStreetLatitude, its
// pieces made the same way, each with its name along its middle half. Other
// tiles are empty.
//
//   Kx::Test::SeamWorldService world;
//   ASSERT_TRUE(world.Start());
//   options.vectorUrl = world.VectorUrl();
//   options.trafficUrl = world.TrafficUrl();
#include <memory>
#include <string>

namespace Kx {
namespace Tools {
class TileServer;
}

namespace Test {

class SeamWorldService {
 public:
  // Where the roads run.
  static constexpr double kHighwayLatitude = -16.0;
  static constexpr double kStreetLatitude = -15.98;
  // Where the incidents lie, as fractions of the highway's piece.
  static constexpr double kAccidentAt = 0.03;
  static constexpr double kRoadWorksAt = 0.97;
  // The highway's points per piece, edges included.
  static constexpr unsigned kHighwayPoints = 9;

  SeamWorldService();
  ~SeamWorldService();
  SeamWorldService(const SeamWorldService&) = delete;
  SeamWorldService& operator=(const SeamWorldService&) = delete;

  // Serves the tiles from a loopback server; false when it cannot bind.
  bool Start();
  // The vector service's address: <VectorUrl>/<level>/<row from the
  // north>/<column>.
  std::string VectorUrl() const;
  // The traffic service's address: <TrafficUrl>x=<column>&y=<row>&z=<level>.
  std::string TrafficUrl() const;
  Tools::TileServer& Server() { return *m_server; }

  // The tiles of quad level `level`, `row` counted from the north and
  // `column`, as the service sends them.
  static std::string VectorTile(unsigned level, unsigned row, unsigned column);
  static std::string TrafficTile(unsigned level, unsigned row, unsigned column);

  // The row, counted from the north, of the tiles of `level` that the
  // highway crosses.
  static unsigned HighwayRow(unsigned level);
  // The longitude at `fx` across the tile of `level` and `column` from its
  // west edge: +180.0 exactly at the east edge of the last column.
  static double Longitude(unsigned level, unsigned column, double fx);
  // The longitude of the twin of a place half a world away, in [-180, 180):
  // 0 for 180, -0.03 for 179.97.
  static double Twin(double longitude);

 private:
  std::unique_ptr<Tools::TileServer> m_server;
};

}  // namespace Test
}  // namespace Kx
