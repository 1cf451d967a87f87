// The order placement ranks competing objects in: priority, then what the
// object is, the same on both sides of the 180th meridian.
#include "RenderEngine/Culling/KxMapCullRank.h"

#include <gtest/gtest.h>

#include <iterator>
#include <memory>

#include "CullTestObjects.h"
#include "RenderEngine/Config/KxMapGroupIconParams.h"
#include "support/CameraManagerFixture.h"
#include "foundation/Math/GlobalGrid.h"
#include "foundation/Math/QuadCoord.h"

namespace {

using Kx::math::QuadCoord;
using Object = std::shared_ptr<KxMapCullObject>;

Object OfTile(const QuadCoord& tile, uint32_t order, float priority = 3.0f) {
  Object object = Kx::Test::RectObject(0, 0, 1, 1, priority);
  object->SetTileSpecific(tile);
  object->SetTileOrder(order);
  return object;
}

// A host's object of no tile, its id and place in the world given.
Object Host(unsigned long long id, double x, double y) {
  Object object = Kx::Test::RectObject(0, 0, 1, 1, 3.0f);
  object->SetPickable(std::make_shared<IKxMapEngine::Pickable>(id));
  object->SetPositionDM5(Kx::math::Point3<double>(x, y, 0));
  return object;
}

TEST(KxMapCullRank, PriorityThenTileThenPlaceInTheTileThenObjectsOfNoTileAsMade) {
  const KxMapCullRank rank;
  const Object annotation = Kx::Test::RectObject(0, 0, 1, 1, 3.0f);
  const Object laterAnnotation = Kx::Test::RectObject(0, 0, 1, 1, 3.0f);
  // In the order they rank, each made in another order than that.
  const Object higher = OfTile(QuadCoord(9u, 9u, 14u), 9, 4.0f);
  const Object coarser = OfTile(QuadCoord(1u, 1u, 12u), 5);
  const Object south = OfTile(QuadCoord(9u, 4u, 14u), 5);
  const Object southWest = OfTile(QuadCoord(8u, 5u, 14u), 1);
  const Object southEast = OfTile(QuadCoord(9u, 5u, 14u), 0);
  const Object southEastLater = OfTile(QuadCoord(9u, 5u, 14u), 7);
  const Object ranked[] = {higher, coarser, south, southWest, southEast, southEastLater, annotation, laterAnnotation};
  for (size_t i = 0; i < std::size(ranked); ++i) {
    EXPECT_FALSE(rank.Before(*ranked[i], *ranked[i])) << i;
    for (size_t j = i + 1; j < std::size(ranked); ++j) {
      EXPECT_TRUE(rank.Before(*ranked[i], *ranked[j])) << i << " before " << j;
      EXPECT_FALSE(rank.Before(*ranked[j], *ranked[i])) << j << " not before " << i;
    }
  }
  // Two objects of one place (a tile's list and the list replacing it): the
  // one made first.
  const Object copy = OfTile(QuadCoord(9u, 5u, 14u), 0);
  EXPECT_TRUE(rank.Before(*southEast, *copy));
}

// Objects of no tile rank by the host's id, then west to east and south to
// north, whichever was made first; a group icon ranks as the member it
// stands on, right after it.
TEST(KxMapCullRank, ObjectsOfNoTileByIdThenPlaceAndGroupIconsAsTheirLead) {
  const KxMapCullRank rank;
  // In the order they rank, made the other way round.
  const Object southEast = Host(7, 900, 100);
  const Object northWest = Host(7, 100, 900);
  const Object southWest = Host(7, 100, 100);
  const Object lowerId = Host(3, 999, 999);
  auto group = Kx::Test::RectObject(0, 0, 1, 1, 3.0f);
  group->SetIsGroupOf(std::make_shared<KxMapGroupIconParams>(Kx::Test::MakeViewConf(""), "traffic_annotation_group"));
  group->SetMembers({northWest, southEast});
  const Object ranked[] = {lowerId, southWest, northWest, group, southEast};
  for (size_t i = 0; i < std::size(ranked); ++i) {
    for (size_t j = i + 1; j < std::size(ranked); ++j) {
      EXPECT_TRUE(rank.Before(*ranked[i], *ranked[j])) << i << " before " << j;
      EXPECT_FALSE(rank.Before(*ranked[j], *ranked[i])) << j << " not before " << i;
    }
  }
}

// Twin scenes: a camera on the 180th meridian (any copy of the world, or
// just either side of it) and one on Greenwich see the tiles either side
// of their meridian in the same order: the west one first.
TEST(KxMapCullRank, TheTileWestOfTheCameraRanksFirstAtTheSeamAsAtGreenwich) {
  const double size = Kx::math::grid::Size;
  for (uint32_t level : {2u, 4u, 12u, 15u}) {
    const uint32_t span = 1u << level;
    const double column = size / span;
    SCOPED_TRACE(level);
    struct Twin {
      const char* name;
      double cameraX;
      uint32_t west, east;
    };
    const Twin twins[] = {
        {"Greenwich", size / 2, span / 2 - 1, span / 2},
        {"Greenwich, a little west", size / 2 - column / 4, span / 2 - 1, span / 2},
        {"180", 0.0, span - 1, 0},
        {"180 as the world's east edge", size, span - 1, 0},
        {"180, a little east", column / 4, span - 1, 0},
        {"180, a little west", size - column / 4, span - 1, 0},
        {"180 in the next copy of the world", 2 * size, span - 1, 0},
        {"180 in the copy west", -size + column / 4, span - 1, 0},
    };
    for (const Twin& twin : twins) {
      const KxMapCullRank rank(twin.cameraX);
      const Object west = OfTile(QuadCoord(twin.west, 7u, level), 2);
      const Object east = OfTile(QuadCoord(twin.east, 7u, level), 1);
      EXPECT_TRUE(rank.Before(*west, *east)) << twin.name;
      EXPECT_FALSE(rank.Before(*east, *west)) << twin.name;
    }
  }
}

}  // namespace
