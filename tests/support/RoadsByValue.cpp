#include "support/RoadsByValue.h"

#include <cstdio>
#include <regex>

#include "foundation/Math/GlobalGrid.h"
#include "map.vector.pb.h"
#include "support/MapMessageWriter.h"

namespace Kx {
namespace Test {

namespace W = Tools::MapMessageWriter;

std::string RoadTile(unsigned level, unsigned row, unsigned column, bool eastWest) {
  // The tile's square in the global grid, y growing northwards.
  const double side = math::grid::Size / double(1u << level);
  const double west = column * side;
  const double south = (double((1u << level) - row) - 1.0) * side;
  const auto at = [&](double fx, double fy) {
    const math::Point3<double> p(west + fx * side, south + fy * side, 0);
    return W::GeoPoint{math::globalToLat(p), math::globalToLon(p)};
  };
  com::koramex::proto::map::VectorMapTile tile;
  // A motorway, drawn wide, edge to edge.
  *tile.add_rf() = eastWest ? W::MakeRoad(1, {at(0.0, 0.5), at(1.0, 0.5)})
                           : W::MakeRoad(1, {at(0.5, 0.0), at(0.5, 1.0)});
  return W::Serialize(tile);
}

Tools::TileServer::Handler RoadsByValue(const std::string& parameter, const std::string& eastWestValue) {
  const std::regex asked("(^|[&;])" + parameter + "=" + eastWestValue + "($|[&;])");
  return [asked](const Tools::RecordedRequest& request) {
    unsigned level = 0, row = 0, column = 0;
    const size_t last = request.path.find_last_of('/');
    const size_t middle = request.path.find_last_of('/', last - 1);
    const size_t first = middle == std::string::npos ? middle : request.path.find_last_of('/', middle - 1);
    if (first == std::string::npos ||
        std::sscanf(request.path.c_str() + first, "/%u/%u/%u", &level, &row, &column) != 3 || level > 25) {
      return Tools::ScriptedResponse::Status(404);
    }
    return Tools::ScriptedResponse::Ok(RoadTile(level, row, column, std::regex_search(request.query, asked)));
  };
}

}  // namespace Test
}  // namespace Kx
