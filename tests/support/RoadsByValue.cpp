/*
 * Builds single-road tiles and a request handler that picks the road's direction by matching the
 * query and the tile's address by matching the path.
 */
#include "support/RoadsByValue.h"

#include <regex>

#include "map.vector.pb.h"
#include "support/MapMessageWriter.h"
#include "support/TilePoint.h"

namespace Kx {
namespace Test {

namespace W = Tools::MapMessageWriter;

std::string RoadTile(unsigned level, unsigned row, unsigned column, bool eastWest) {
  const auto at = [&](double fx, double fy) { return TilePoint(level, row, column, fx, fy); };
  com::koramex::proto::map::VectorMapTile tile;
  // A motorway, drawn wide, edge to edge.
  *tile.add_rf() = eastWest ? W::MakeRoad(1, {at(0.0, 0.5), at(1.0, 0.5)})
                           : W::MakeRoad(1, {at(0.5, 0.0), at(0.5, 1.0)});
  return W::Serialize(tile);
}

Tools::TileServer::Handler RoadsByValue(const std::string& parameter, const std::string& eastWestValue) {
  // The pair must stand whole between separators: for lang and en, "lang=en&x=1" matches,
  // "lang=english" and "xlang=en" do not. Both strings become part of the expression, so special
  // characters in them act as such.
  const std::regex asked("(^|[&;])" + parameter + "=" + eastWestValue + "($|[&;])");
  return [asked](const Tools::RecordedRequest& request) {
    static const std::regex tile("/([0-9]{1,2})/([0-9]{1,9})/([0-9]{1,9})$");
    std::smatch m;
    // At most nine digits a number keeps std::stoul in range; levels above 25 get 404.
    if (!std::regex_search(request.path, m, tile) || std::stoul(m[1]) > 25) return Tools::ScriptedResponse::Status(404);
    return Tools::ScriptedResponse::Ok(RoadTile(std::stoul(m[1]), std::stoul(m[2]), std::stoul(m[3]),
                                                std::regex_search(request.query, asked)));
  };
}

}  // namespace Test
}  // namespace Kx
