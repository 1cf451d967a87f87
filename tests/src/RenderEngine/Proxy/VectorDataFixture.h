#pragma once
// A vector data request for one tile of the built-in view document, written
// and completed on a worker thread as a data source does, with the real
// render-package queue and a glyph server over the pattern glyph source.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "RenderEngine/Builders/KxMapRenderPackage.h"
#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapDefaultEngineConf.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "RenderEngine/Proxy/KxMapVectorDataImpl.h"
#include "RenderEngine/Text/KxMapGlyphServer.h"
#include "foundation/Math/GlobalGrid.h"
#include "foundation/Topic.h"
#include "support/PatternGlyphProxy.h"
#include "support/TestTiles.h"

namespace Kx {
namespace Test {

class VectorDataFixture : public ::testing::Test {
 protected:
  using Packages = std::vector<std::shared_ptr<KxMapRenderPackage> >;
  using Write = std::function<void(KxMapVectorData&)>;

  void SetUp() override {
    Foundation::Topic("KxMapVectorDataImpl").SetLevel(Foundation::LogLevel_Info);
    m_tile = m_tiles.Make(math::QuadCoord(37u, 21u, 6u));
    m_glyphServer = std::make_shared<KxMapGlyphServer>(
        std::make_shared<PatternGlyphProxy>(), nullptr, std::make_shared<KxMapConf>(configs_default_engine_json));
  }

  // A request for the fixture's tile (or another), pending as the tile
  // builder leaves it.
  std::shared_ptr<KxMapVectorDataImpl> MakeData(std::shared_ptr<KxMapTile> tile = nullptr) {
    if (!tile) tile = m_tile;
    tile->SetTileDataState(eTileDataType_Vector, KxMapTile::eState_Pending);
    return std::make_shared<KxMapVectorDataImpl>(m_renderInterface, tile, m_queue, m_glyphServer,
                                                 tile->StyleParamsFactory(), BoundingBoxDisplayConfig(), true, true,
                                                 true, false);
  }

  static void OnWorker(const std::function<void()>& body) {
    std::thread worker(body);
    worker.join();
  }

  // Writes into a new request and completes it on a worker thread; the
  // packages it queued.
  Packages WriteAndComplete(const Write& write, eKxMapRequestResult result = eKxMapRequestResult_Complete) {
    m_data = MakeData();
    OnWorker([&] {
      write(*m_data);
      m_data->SetRequestResult(result);
    });
    return Drain();
  }

  Packages Drain() {
    Packages packages;
    while (std::optional<std::shared_ptr<KxMapRenderPackage> > package = m_queue->pop()) packages.push_back(*package);
    return packages;
  }

  // The first package of type B, or empty.
  template <typename B>
  static std::shared_ptr<B> Find(const Packages& packages) {
    for (const auto& package : packages)
      if (auto found = std::dynamic_pointer_cast<B>(package)) return found;
    return nullptr;
  }

  // The latitude and longitude of a point given relative to the tile's origin.
  math::LatLonHeight LatLonAt(double x, double y) const {
    const math::Point3d global(m_tile->GetOrigin()[0] + x, m_tile->GetOrigin()[1] + y, 0.0);
    return math::LatLonHeight(math::globalToLat(global), math::globalToLon(global), 0.0);
  }

  TestTiles m_tiles;
  std::shared_ptr<KxMapTile> m_tile;
  std::weak_ptr<Graphics::RenderInterface> m_renderInterface;
  std::shared_ptr<KxMapBaseVectorDataImpl::RenderPackageQueue> m_queue =
      std::make_shared<KxMapBaseVectorDataImpl::RenderPackageQueue>();
  std::shared_ptr<KxMapGlyphServer> m_glyphServer;
  std::shared_ptr<KxMapVectorDataImpl> m_data;
};

}  // namespace Test
}  // namespace Kx
