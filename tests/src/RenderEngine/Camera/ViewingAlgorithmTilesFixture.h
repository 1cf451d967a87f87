#pragma once
// The tile tests' fixture: a viewing algorithm over fake data sources,
// with readings of the requests they were sent, the tiles' states and
// the flat-label rebuilds the view asks for.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <deque>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "RenderEngine/Builders/KxMapBillboardIconBuilder.h"
#include "RenderEngine/Builders/KxMapFlatFeatureLabelBuilder.h"
#include "RenderEngine/Builders/KxMapFlatLabelBuildData.h"
#include "RenderEngine/Builders/KxMapRenderData.h"
#include "RenderEngine/Camera/KxMapCamera.h"
#include "RenderEngine/Camera/KxMapCameraManager.h"
#include "RenderEngine/Camera/KxMapViewingAlgorithm.h"
#include "RenderEngine/Config/KxEnumToString.h"
#include "RenderEngine/Config/KxMapAnnotationParams.h"
#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "foundation/Math/DM5Position.h"
#include "foundation/Math/LatLonHeight.h"
#include "support/CameraManagerFixture.h"
#include "support/LogCapture.h"
#include "support/ViewingAlgorithmFixture.h"

namespace Kx::Test::Tiles {

using Kx::math::QuadCoord;
using Kx::Test::SettleCamera;
using Kx::Test::ViewingAlgorithmFixture;

inline constexpr eKxMapLoadedCriteria kIncidents = eKxMapLoadedCriteria_TrafficIncidents;
inline constexpr eKxMapLoadedCriteria kVector = eKxMapLoadedCriteria(eKxMapLoadedCriteria_Roads | eKxMapLoadedCriteria_Regions);

// From zoom 16 straight down on the world's centre the visible tree is the
// root with its four children as leaves.
inline const QuadCoord kRoot;
inline const QuadCoord kLeaves[] = {QuadCoord(0u, 0u, 1u), QuadCoord(1u, 0u, 1u), QuadCoord(0u, 1u, 1u),
                             QuadCoord(1u, 1u, 1u)};
// Far from the view: no node of the tree.
inline const QuadCoord kElsewhere(5u, 5u, 10u);

class KxMapViewingAlgorithmTilesTest : public ::testing::Test, public ViewingAlgorithmFixture {
 protected:
  // The coordinates of the data requests a fake source was sent, in order
  // (those it still holds).
  template <typename Proxy>
  static std::vector<QuadCoord> Requested(const Proxy& proxy) {
    std::vector<QuadCoord> coordinates;
    for (const auto& weak : proxy.Requests()) {
      if (const auto request = weak.lock()) coordinates.push_back(request->GetTileId().GetQuadCoord());
    }
    return coordinates;
  }
  // Those the source still runs.
  template <typename Proxy>
  static std::vector<QuadCoord> Running(const Proxy& proxy) {
    std::vector<QuadCoord> coordinates;
    for (const auto& request : proxy.Running()) coordinates.push_back(request->GetTileId().GetQuadCoord());
    return coordinates;
  }
  template <typename Proxy>
  static size_t RequestsFor(const Proxy& proxy, const QuadCoord& q) {
    size_t count = 0;
    for (const QuadCoord& requested : Requested(proxy)) count += requested == q;
    return count;
  }
  template <typename Proxy>
  static size_t RunningFor(const Proxy& proxy, const QuadCoord& q) {
    size_t count = 0;
    for (const QuadCoord& running : Running(proxy)) count += running == q;
    return count;
  }

  std::vector<KxMapTile::eState> States(const KxMapTile& tile) const {
    std::vector<KxMapTile::eState> states;
    for (int kind = 0; kind < eTileDataType_End; ++kind) states.push_back(tile.GetTileDataState(eTileDataType(kind)));
    return states;
  }

  // A tile whose vector data parked flat labels to build.
  std::shared_ptr<KxMapTile> Labelled(const QuadCoord& q) {
    std::shared_ptr<KxMapTile> tile = Cached(q);
    auto labels = std::make_shared<std::deque<std::shared_ptr<KxMapLabel>>>();
    tile->SetFlatLabelRenderData(nullptr, std::make_shared<KxMapFlatLabelBuildData>(labels, 60, 120, false, false),
                                 FLT_MAX);
    return tile;
  }
  // The tiles of the flat-label rebuilds served, one a call, until none is left.
  std::vector<std::shared_ptr<KxMapTile>> FlatRebuilds() {
    std::vector<std::shared_ptr<KxMapTile>> tiles;
    for (;;) {
      m_algorithm->BuildText();
      bool served = false;
      while (const auto package = m_packages->pop()) {
        if (const auto flat = std::dynamic_pointer_cast<KxMapFlatFeatureLabelBuilder>(*package)) {
          tiles.push_back(flat->Tile().lock());
          served = true;
        }
      }
      if (!served) return tiles;
    }
  }

  std::shared_ptr<KxMapRenderSet> Set(eKxMapLoadedCriteria criterion) const {
    return m_algorithm->GetRenderSetMap().at(criterion);
  }
};

}  // namespace Kx::Test::Tiles
