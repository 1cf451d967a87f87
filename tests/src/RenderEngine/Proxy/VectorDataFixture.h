#pragma once
// A vector data request for one tile of the built-in view document, written
// and completed on a worker thread as a data source does.
#include <functional>
#include <memory>

#include "RenderEngine/Proxy/KxMapVectorDataImpl.h"
#include "TileDataFixture.h"
#include "foundation/Math/GlobalGrid.h"
#include "foundation/Topic.h"

namespace Kx {
namespace Test {

class VectorDataFixture : public TileDataFixture {
 protected:
  using Write = std::function<void(KxMapVectorData&)>;

  void SetUp() override {
    Foundation::Topic("KxMapVectorDataImpl").SetLevel(Foundation::LogLevel_Info);
    TileDataFixture::SetUp();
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

  // The latitude and longitude of a point given relative to the tile's origin.
  math::LatLonHeight LatLonAt(double x, double y) const {
    const math::Point3d global(m_tile->GetOrigin()[0] + x, m_tile->GetOrigin()[1] + y, 0.0);
    return math::LatLonHeight(math::globalToLat(global), math::globalToLon(global), 0.0);
  }

  std::shared_ptr<KxMapVectorDataImpl> m_data;
};

}  // namespace Test
}  // namespace Kx
