#pragma once
// The builder of billboard icons: icon quads shared per shape within a layer,
// and the texts beside them. It never keeps its tile or render interface
// alive.
#include <cstdint>
#include <deque>
#include <memory>
#include <set>
#include <string>

#include "RenderEngine/Builders/KxMapRenderPackage.h"
#include "RenderEngine/Config/KxMapAnnotationTypes.h"
#include "foundation/Math/Vertex.h"

class KxMapBillboard;
class KxMapTile;
namespace Kx {
namespace Graphics {
class RenderInterface;
}
}  // namespace Kx

class KxMapBillboardIconBuilder : public KxMapRenderPackage {
 public:
  // Which of the tile's icon render data the icons become.
  enum eDestination {
    eTextIcons = 0,        // icons of the vector data
    eAnnotationIcons = 1,  // host annotations and traffic incidents
  };

  using Billboards = std::deque<KxMapBillboard>;

  // The icon's image and its rectangle in that texture. Shared: a tile keeps
  // weak references by annotation id so that the host can change it in place.
  struct IconTextureInfo {
    std::string iconName;
    float left = 0;
    float bottom = 0;
    float right = 0;
    float top = 0;
  };

  struct IconSegment {
    uint32_t first = 0;
    uint32_t count = 0;  // an icon quad is 6 vertices
  };
  struct TextSegment;

  struct Segments {
    std::shared_ptr<std::deque<IconSegment> > icons;
    std::shared_ptr<std::deque<TextSegment> > texts;
  };

  using VertexType = Kx::math::Vertex<0, Kx::math::TexCoord<2, short>, 0, 3, false, false>;

  // The billboards are shared, not copied. Each layer in clearedLayers (which
  // may be empty) is emptied on the tile even when no new icon lands on it.
  KxMapBillboardIconBuilder(std::weak_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                            const std::shared_ptr<KxMapTile>& tile, eDestination destination,
                            const std::shared_ptr<Billboards>& billboards,
                            const std::shared_ptr<std::set<eKxMapLayer> >& clearedLayers, bool iconsAsBillboardLabels)
      : m_destination(destination),
        m_tile(tile),
        m_billboards(billboards),
        m_clearedLayers(clearedLayers),
        m_iconsAsBillboardLabels(iconsAsBillboardLabels),
        m_renderInterface(renderInterface) {}

  // Nothing is built yet, so there is nothing to hand over.
  bool Deliver() override { return true; }
  uint32_t Count() override { return 0; }

  eDestination GetDestination() const { return m_destination; }
  const std::weak_ptr<KxMapTile>& Tile() const { return m_tile; }
  const std::shared_ptr<Billboards>& GetBillboards() const { return m_billboards; }
  const std::shared_ptr<std::set<eKxMapLayer> >& ClearedLayers() const { return m_clearedLayers; }
  bool IconsAsBillboardLabels() const { return m_iconsAsBillboardLabels; }

 private:
  eDestination m_destination;
  std::weak_ptr<KxMapTile> m_tile;
  std::shared_ptr<Billboards> m_billboards;
  std::shared_ptr<std::set<eKxMapLayer> > m_clearedLayers;
  bool m_iconsAsBillboardLabels;
  std::weak_ptr<Kx::Graphics::RenderInterface> m_renderInterface;
};
