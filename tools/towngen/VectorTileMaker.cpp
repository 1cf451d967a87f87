/*
 * Builds one tile's vector message from the town plan and records in the TownTile what went in.
 * Roads, areas and lines are converted from latitude and longitude to the global grid, cut against
 * the tile's box there, and converted back for the message. Point features are not cut: one anchor
 * position decides whether the tile holds them. The four loops share two sets that gather traffic
 * ids and names, which are copied to the entry at the end. The counts are added to what the entry
 * already has, so a caller passes a fresh entry for each tile.
 */
#include "towngen/VectorTileMaker.h"

#include <set>
#include <string>

#include "RenderEngine/Proxy/KxMapTileId.h"
#include "foundation/Math/GlobalGrid.h"
#include "support/TownLandmarks.h"
#include "towngen/TileClipper.h"

namespace Kx {
namespace Tools {

namespace vec = com::koramex::proto::map;
namespace W = MapMessageWriter;

namespace {

// A tile is an upright square in this grid, which is why cutting happens here and not in degrees.
// The height is dropped.
GridPoint ToGrid(const GeoPoint& p) {
  const math::Point3<double> g = math::latLonToGlobal(p.lat, p.lon, 0.0);
  return {g[0], g[1]};
}

std::vector<GridPoint> ToGrid(const std::vector<GeoPoint>& points) {
  std::vector<GridPoint> out;
  for (const GeoPoint& p : points) out.push_back(ToGrid(p));
  return out;
}

std::vector<GeoPoint> ToGeo(const std::vector<GridPoint>& points) {
  std::vector<GeoPoint> out;
  for (const GridPoint& p : points) {
    const math::Point<3, double> g(p.x, p.y, 0.0);
    out.push_back({math::globalToLat(g), math::globalToLon(g)});
  }
  return out;
}

// The traffic spans of a piece: each run of segments cut from one stretch
// (two segments of the whole road) becomes a span of that stretch's id.
std::vector<W::TrafficSpan> Spans(const LinePiece& piece, const std::string& prefix, char side,
                                  std::set<std::string>* ids) {
  // Segment i of the piece joins its points i and i + 1, and origin[i] is the index of the road
  // segment it was cut from. Origins 3, 4, 5, 6 belong to stretches 1, 2, 2, 3 and give spans 0 to
  // 1, 1 to 3 and 3 to 4, so neighbouring spans share a point.
  std::vector<W::TrafficSpan> spans;
  for (size_t i = 0; i < piece.origin.size(); ++i) {
    const std::string id = prefix + side + std::to_string(piece.origin[i] / 2);
    if (!spans.empty() && spans.back().trafficId == id) {
      spans.back().endIdx = uint32_t(i + 1);
      continue;
    }
    spans.push_back({id, uint32_t(i), uint32_t(i + 1)});
    ids->insert(id);
  }
  return spans;
}

// Where a point feature belongs: a label's middle, else its first position.
GeoPoint Anchor(const PlanPoint& point) {
  // The middle is taken by index, not by length: five points give the third, four give the
  // midpoint of the second and third. The feature needs at least one point, since an empty list is
  // not handled.
  if (point.type != 1) return point.points.front();
  const size_t n = point.points.size();
  if (n % 2 == 1) return point.points[n / 2];
  const GeoPoint& a = point.points[n / 2 - 1];
  const GeoPoint& b = point.points[n / 2];
  return {(a.lat + b.lat) / 2.0, (a.lon + b.lon) / 2.0};
}

}  // namespace

vec::VectorMapTile VectorTileMaker::Make(const KxMapTileId& id, TownTile* entry) const {
  const uint32_t level = id.GetLevel();
  const GridBox box = {double(id.GlobalX()), double(id.GlobalY()), double(id.GlobalX()) + id.TileSize(),
                       double(id.GlobalY()) + id.TileSize()};
  // Sets, because one stretch or name can turn up in several pieces or features of the tile.
  std::set<std::string> trafficIds;
  std::set<std::string> names;
  auto named = [&names](const std::string& name) {
    if (!name.empty()) names.insert(name);
  };

  vec::VectorMapTile tile;
  tile.set_dataversion(m_plan.dataVersion);

  for (const PlanRoad& road : m_plan.roads) {
    // A road with minLevel 14 is left out at level 13 and appears from level 14 on.
    if (road.minLevel > level) continue;
    // A road that leaves the tile and comes back yields several pieces. They become lines of one
    // feature, but the entry counts the pieces.
    const std::vector<LinePiece> pieces = CutLine(ToGrid(road.points), box);
    if (pieces.empty()) continue;
    vec::RoadFeature* feature = tile.add_rf();
    feature->set_roadtype(static_cast<vec::RoadType>(road.type));
    if (!road.name.empty()) feature->set_roadname(road.name);
    for (const LinePiece& piece : pieces) {
      std::vector<W::TrafficSpan> right;
      std::vector<W::TrafficSpan> left;
      // Both sides use the same stretch numbers and differ in the sign. A road without a prefix
      // passes empty span lists.
      if (!road.trafficPrefix.empty()) {
        right = Spans(piece, road.trafficPrefix, '+', &trafficIds);
        left = Spans(piece, road.trafficPrefix, '-', &trafficIds);
      }
      *feature->add_lines() = W::MakePolyline(ToGeo(piece.points), right, left);
    }
    entry->roads[road.type] += int(pieces.size());
    named(road.name);
  }

  for (const PlanArea& area : m_plan.areas) {
    if (area.minLevel > level) continue;
    std::vector<std::vector<GeoPoint>> rings;
    for (const std::vector<GeoPoint>& ring : area.rings) {
      // A ring with nothing inside the tile is dropped, such as a hole elsewhere in a large park.
      // The others keep their order.
      const std::vector<GridPoint> clipped = ClipRing(ToGrid(ring), box);
      if (!clipped.empty()) rings.push_back(ToGeo(clipped));
    }
    if (rings.empty()) continue;
    vec::AreaFeature* feature = tile.add_af();
    *feature = W::MakeArea(area.type, rings, area.name);
    if (!area.subType.empty()) feature->set_subtype(area.subType);
    // Counted once per feature however many rings it has, unlike roads and lines, which count
    // pieces.
    ++entry->areas[area.type];
    named(area.name);
  }

  for (const PlanLine& line : m_plan.lines) {
    if (line.minLevel > level) continue;
    const std::vector<LinePiece> pieces = CutLine(ToGrid(line.points), box);
    if (pieces.empty()) continue;
    vec::LineFeature* feature = tile.add_lf();
    feature->set_maintype(static_cast<vec::LineType>(line.type));
    if (!line.subType.empty()) feature->set_subtype(line.subType);
    if (!line.name.empty()) feature->set_name(line.name);
    for (const LinePiece& piece : pieces) *feature->add_lines() = W::MakePolyline(ToGeo(piece.points));
    entry->lines[line.type] += int(pieces.size());
    named(line.name);
  }

  for (const PlanPoint& point : m_plan.points) {
    // Testing the anchor alone keeps a label that crosses a border from being repeated in the
    // tiles it touches. The tile that holds it gets its whole line, including points outside the
    // box.
    if (point.minLevel > level || !box.Holds(ToGrid(Anchor(point)))) continue;
    vec::PointFeature* feature = tile.add_pf();
    if (point.type == 1) {
      *feature = W::MakeRoadLabel(point.subType, point.name, point.points);
    } else {
      *feature = W::MakePoint(point.type, point.points, point.name);
      // Labels have already passed their subtype to MakeRoadLabel, and a country on a label is not
      // written.
      if (!point.subType.empty()) feature->set_subtype(point.subType);
      if (!point.country.empty()) feature->set_country(point.country);
    }
    ++entry->points[point.type];
    // An exit is counted twice on purpose of the entry's fields: under points[2] and in exits.
    if (point.type == 2 && point.subType == "x") ++entry->exits;
    named(point.name);
  }

  // The lookup gets the entry with its counts filled in but its ids and names not yet set. The
  // entry's level, x and y come from the caller.
  TownLandmarkBlock block;
  if (TownLandmarkBlockOf(*entry, &block))
    W::AddBuildingBlockRef(tile, uint32_t(block.depth), uint32_t(block.column), uint32_t(block.row));

  // Copying from the sets gives sorted lists without duplicates, so their order does not depend on
  // the order of the plan.
  entry->trafficIds.assign(trafficIds.begin(), trafficIds.end());
  entry->names.assign(names.begin(), names.end());
  return tile;
}

}  // namespace Tools
}  // namespace Kx
