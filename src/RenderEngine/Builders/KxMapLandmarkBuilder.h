#pragma once
// The render package of one tile's landmark set: its constructor merges the
// set's new buildings into the set's vertex lists; its delivery makes the
// set's render data once (a set may be shared by several tiles) and adds the
// set to the tile. Its plain and textured render data are named by the tag
// types below, which are never made.
#include <cstdint>
#include <memory>
#include <vector>

#include "RenderEngine/Builders/KxMapRenderPackage.h"
#include "foundation/Math/Point.h"
#include "foundation/Math/Vertex.h"

class KxMapLandmarks;
class KxMapTexture;
class KxMapTile;
namespace Kx {
namespace Graphics {
class RenderInterface;
}
}  // namespace Kx

class KxMapLandmarkBuilder : public KxMapRenderPackage {
 public:
  // The draw range of one building in its set's vertex list.
  struct Segment {
    uint32_t first = 0;
    uint32_t count = 0;
    Kx::math::Point3<double> position;      // global grid, height in metres
    std::shared_ptr<KxMapTexture> texture;  // empty for a plain building
  };
  using Segments = std::vector<Segment>;

  struct KxMapPlainBuildingBuilder {
    using Segments = KxMapLandmarkBuilder::Segments;
    using VertexType = Kx::math::Vertex<4, Kx::math::TexCoord<0, short>, 0, 3, false, false>;
  };
  struct KxMapTextureBuildingBuilder {
    using Segments = KxMapLandmarkBuilder::Segments;
    using VertexType = Kx::math::Vertex<0, Kx::math::TexCoord<2, short>, 0, 3, false, false>;
  };

  // The producing thread: assimilates the set's new models. `ticket` is
  // the landmark request's (KxMapTile::Ticket); no set stands for an answer
  // that found none.
  KxMapLandmarkBuilder(std::weak_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                       const std::shared_ptr<KxMapTile>& tile, const std::shared_ptr<KxMapLandmarks>& landmarks,
                       uint64_t ticket);

  // Rendering thread: the tile takes the set as one of its request's
  // (KxMapTile::AddLandmarks). Nothing once the tile or the device has
  // gone. Always finished.
  bool Deliver() override;
  // The plain vertices of the sets.
  uint32_t Count() override;
  KxMapTileOwner Owner() const override { return KxMapTileOwner(m_tile); }

  const std::vector<std::shared_ptr<KxMapLandmarks>>& GetLandmarks() const { return m_landmarks; }

 private:
  std::weak_ptr<KxMapTile> m_tile;
  std::vector<std::shared_ptr<KxMapLandmarks>> m_landmarks;
  std::weak_ptr<Kx::Graphics::RenderInterface> m_renderInterface;
  uint64_t m_ticket;
};
