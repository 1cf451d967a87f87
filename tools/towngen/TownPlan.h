#pragma once
// The invented town that the generator cuts into tiles: its streets of every
// road class, water, parks, buildings, railway lines, a border, names in five
// scripts, points of interest and a route along its streets. Every feature
// carries the first quad level that shows it, so minor features appear only
// at the detailed levels.
#include <cstdint>
#include <string>
#include <vector>

#include "mapwriter/MapMessageWriter.h"

namespace Kx {
namespace Tools {

using GeoPoint = MapMessageWriter::GeoPoint;

struct PlanRoad {
  int type;
  std::string name;
  std::vector<GeoPoint> points;
  // Non-empty: each two segments form a stretch with a traffic id per side,
  // "<prefix>+<n>" on the right and "<prefix>-<n>" on the left.
  std::string trafficPrefix;
  uint32_t minLevel;
};

struct PlanArea {
  int type;
  std::string subType;
  std::string name;
  std::vector<std::vector<GeoPoint>> rings;  // the outer ring first
  uint32_t minLevel;
};

struct PlanLine {
  int type;
  std::string subType;
  std::string name;
  std::vector<GeoPoint> points;
  uint32_t minLevel;
};

// A point feature; a road-name label (type 1) carries its line in `points`
// and is written as a spline.
struct PlanPoint {
  int type;
  std::string subType;
  std::string name;
  std::string country;  // empty: none written
  std::vector<GeoPoint> points;
  uint32_t minLevel;
};

struct TownPlan {
  // Made the same way on every run.
  static TownPlan Make();

  std::string dataVersion;
  GeoPoint centre;
  GeoPoint southWest;
  GeoPoint northEast;
  uint32_t minLevel;
  uint32_t maxLevel;
  std::vector<PlanRoad> roads;
  std::vector<PlanArea> areas;
  std::vector<PlanLine> lines;
  std::vector<PlanPoint> points;
  std::vector<GeoPoint> route;
};

}  // namespace Tools
}  // namespace Kx
