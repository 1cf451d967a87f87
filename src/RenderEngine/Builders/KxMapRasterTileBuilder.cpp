/*
 * Lays each source image out as two triangles in one shared vertex list while constructing, with a
 * segment per image, and on delivery hands both lists to the tile under the provider. Tile and
 * device are held weakly, so a queued package keeps neither alive.
 */
#include "RenderEngine/Builders/KxMapRasterTileBuilder.h"

#include "RenderEngine/Builders/KxMapRenderData.h"
#include "RenderEngine/Builders/KxMapVertexWriters.h"
#include "RenderEngine/Engine/KxMapTile.h"

KxMapRasterTileBuilder::KxMapRasterTileBuilder(
    std::weak_ptr<Kx::Graphics::RenderInterface>& renderInterface, const std::shared_ptr<KxMapTile>& tile,
    KxMapRasterTileData::eProviderType provider,
    const std::shared_ptr<KxMapRasterTileDataImpl::RasterTiles>& rasterTiles)
    : m_tile(tile),
      m_provider(provider),
      m_segments(std::make_shared<Segments>()),
      m_vertices(std::make_shared<std::vector<VertexType>>()),
      m_renderInterface(renderInterface) {
  // Without a list both containers stay empty but not null, so Count gives 0 and Deliver still
  // works.
  if (!rasterTiles) return;
  m_vertices->reserve(rasterTiles->size() * 6);
  using Point3f = Kx::math::Point3<float>;
  using Point2f = Kx::math::Point2<float>;
  for (const KxMapRasterTileDataImpl::RasterTile& image : *rasterTiles) {
    // A is the north-east corner, B the south-west one; the quad lies at
    // height 0 whatever their heights. u runs west to east, v south to north.
    const float x1 = static_cast<float>(image.cornerA[0]), y1 = static_cast<float>(image.cornerA[1]);
    const float x2 = static_cast<float>(image.cornerB[0]), y2 = static_cast<float>(image.cornerB[1]);
    // a is south-east, b north-east, c south-west, e north-west; a-b-c and c-b-e both wind
    // counter-clockwise seen from above.
    const Point3f a(x1, y2, 0.0f), b(x1, y1, 0.0f), c(x2, y2, 0.0f), e(x2, y1, 0.0f);
    const uint32_t first = static_cast<uint32_t>(m_vertices->size());
    addVertex(*m_vertices, a, Point2f(1.0f, 0.0f));
    addVertex(*m_vertices, b, Point2f(1.0f, 1.0f));
    addVertex(*m_vertices, c, Point2f(0.0f, 0.0f));
    addVertex(*m_vertices, c, Point2f(0.0f, 0.0f));
    addVertex(*m_vertices, b, Point2f(1.0f, 1.0f));
    addVertex(*m_vertices, e, Point2f(0.0f, 1.0f));
    // Pushed even without a texture, so segment i stays image i; the third image starts at vertex
    // 12.
    m_segments->push_back(Segment{first, 6, image.size, image.texture});
  }
}

bool KxMapRasterTileBuilder::Deliver() {
  const std::shared_ptr<KxMapTile> tile = m_tile.lock();
  const std::shared_ptr<Kx::Graphics::RenderInterface> device = m_renderInterface.lock();
  // True drops the package from the queue, as a lost tile or device cannot come back.
  if (!tile || !device) return true;
  tile->SetRasterTileRenderData(m_provider,
                                std::make_shared<KxMapRenderData<KxMapRasterTileBuilder>>(device, m_segments, m_vertices));
  return true;
}

uint32_t KxMapRasterTileBuilder::Count() { return static_cast<uint32_t>(m_vertices->size()); }
