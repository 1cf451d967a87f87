#pragma once
// The builder of a tile's raster imagery for one provider: one textured quad
// per source image, all in one vertex list, the image that has just arrived
// carrying its texture. The tile keeps the textures of earlier deliveries by
// segment index, so images fill in as they arrive.
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "RenderEngine/Builders/KxMapRenderPackage.h"
#include "RenderEngine/Proxy/KxMapRasterTileDataImpl.h"
#include "foundation/Math/Vertex.h"

class KxMapTexture;

class KxMapRasterTileBuilder : public KxMapRenderPackage {
 public:
  // One source image's quad.
  struct Segment {
    uint32_t first = 0;
    uint32_t count = 0;         // always 6
    uint32_t textureBytes = 0;  // 0 while the image has no texture
    // Empty while not loaded, or once the request has passed it on.
    std::shared_ptr<KxMapTexture> texture;
  };

  using Segments = std::deque<Segment>;
  using VertexType = Kx::math::Vertex<0, Kx::math::TexCoord<2, short>, 0, 3, false, false>;

  // Builds here, on the producing thread, from a copy of the images' corners,
  // sizes and textures: later changes to the list do not reach the package.
  KxMapRasterTileBuilder(std::weak_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                         const std::shared_ptr<KxMapTile>& tile, KxMapRasterTileData::eProviderType provider,
                         const std::shared_ptr<KxMapRasterTileDataImpl::RasterTiles>& rasterTiles);

  // Rendering thread: the tile's render data of the provider. Nothing once
  // the tile or the device has gone. Always finished.
  bool Deliver() override;
  uint32_t Count() override;
  KxMapTileOwner Owner() const override { return KxMapTileOwner(m_tile); }

  KxMapRasterTileData::eProviderType GetProviderType() const { return m_provider; }
  const std::shared_ptr<Segments>& GetSegments() const { return m_segments; }
  const std::shared_ptr<std::vector<VertexType>>& GetVertices() const { return m_vertices; }

 private:
  std::weak_ptr<KxMapTile> m_tile;
  KxMapRasterTileData::eProviderType m_provider;
  std::shared_ptr<Segments> m_segments;
  std::shared_ptr<std::vector<VertexType>> m_vertices;
  std::weak_ptr<Kx::Graphics::RenderInterface> m_renderInterface;
};
