#pragma once
// The builder of billboard icons: per annotation layer one vertex list with
// an icon quad per distinct icon shape and the glyph quads of every text,
// and one cull object per billboard. The geometry is built on the rendering
// thread once every text's glyphs are in the atlas, so no partial text is
// ever uploaded. It never keeps its tile or render interface alive.
#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "RenderEngine/Builders/KxMapLabelRefusals.h"
#include "RenderEngine/Builders/KxMapRenderPackage.h"
#include "RenderEngine/Config/KxMapAnnotationTypes.h"
#include "RenderEngine/Config/KxMapColor.h"
#include "RenderEngine/Text/KxMapGlyphString.h"
#include "foundation/Math/Point.h"
#include "foundation/Math/QuadCoord.h"
#include "foundation/Math/Vertex.h"

class KxMapBillboard;
class KxMapCullObject;
class KxMapGlyphServer;
class KxMapTile;
namespace Kx {
namespace Graphics {
class RenderInterface;
}
namespace math {
template <typename T>
class Matrix;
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
  using VertexType = Kx::math::Vertex<0, Kx::math::TexCoord<2, short>, 0, 3, false, false>;
  using Vertices = std::vector<VertexType>;

  // The icon's image and its rectangle in that texture. Shared: a tile keeps
  // weak references by annotation id so that the host can change it in place;
  // the renderers read it when they draw.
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

  // One billboard's draw ranges. The halo range repeats the text's quads
  // (drawn from the halo atlas in the outline colour); it is empty when the
  // outline is transparent.
  struct TextSegment {
    KxMapGlyphString glyphs;
    KxMapColor textColor;
    KxMapColor outlineColor;
    uint32_t haloFirst = 0;
    uint32_t haloCount = 0;
    uint32_t textFirst = 0;
    uint32_t textCount = 0;
    int32_t iconIndex = -1;  // into the layer's icon ranges; -1 for none
    std::shared_ptr<IconTextureInfo> iconTextureInfo;
    std::shared_ptr<KxMapCullObject> cullObject;
  };

  struct Segments {
    std::shared_ptr<std::deque<IconSegment> > icons;
    std::shared_ptr<std::deque<TextSegment> > texts;
  };

  // The shape an icon quad is shared by within a layer: its vertices depend
  // on these alone, the image travels in the IconTextureInfo.
  struct IconInfo {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
    bool operator<(const IconInfo& o) const {
      return std::tie(x, y, width, height) < std::tie(o.x, o.y, o.width, o.height);
    }
  };

  struct Layer {
    std::shared_ptr<Segments> segments;
    std::shared_ptr<Vertices> vertices;
    std::map<IconInfo, int> iconIndex;  // shape -> position in the icon ranges
  };

  // Stores only: the billboards are shared, not copied. Each layer in
  // clearedLayers (which may be empty) gets render data on delivery even when
  // no billboard lands on it, which empties it on the tile.
  KxMapBillboardIconBuilder(std::weak_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                            const std::shared_ptr<KxMapTile>& tile, eDestination destination,
                            const std::shared_ptr<Billboards>& billboards,
                            const std::shared_ptr<std::set<eKxMapLayer> >& clearedLayers, bool iconsAsBillboardLabels);
  ~KxMapBillboardIconBuilder() override;

  // The inputs a tile keeps to build its vector data's icons again: the
  // billboards without their glyph strings.
  struct TextIcons {
    std::shared_ptr<const Billboards> billboards;
    bool iconsAsBillboardLabels = false;
  };

  // The server a text refused its glyphs (or a rebuild's, without them) is
  // asked again from, once, on the first Build; the icons of the vector
  // data then park their inputs on the tile and note whether a text was
  // refused. Without one, the billboards' glyph strings are taken as given.
  void AskGlyphsFrom(const std::shared_ptr<KxMapGlyphServer>& server) { m_glyphServer = server; }

  // Rendering thread. Builds once, when every glyph string is loaded; true
  // from then on.
  bool Build();
  // The layer's entry, created empty on first use.
  Layer& GetLayer(eKxMapLayer layer);
  // Appends the glyph quads of a billboard's text.
  static void BuildText(const KxMapBillboard& billboard, Vertices& vertices);

  // Rendering thread: replaces the tile's icons and icon cull objects of each
  // built layer. False while glyphs are loading; nothing happens once the
  // tile or the device has gone.
  bool Deliver() override;
  // 0 until built, then the vertices of all layers.
  uint32_t Count() override;
  KxMapTileOwner Owner() const override { return KxMapTileOwner(m_tile); }

  eDestination GetDestination() const { return m_destination; }
  const std::weak_ptr<KxMapTile>& Tile() const { return m_tile; }
  const std::shared_ptr<Billboards>& GetBillboards() const { return m_billboards; }
  const std::shared_ptr<std::set<eKxMapLayer> >& ClearedLayers() const { return m_clearedLayers; }
  bool IconsAsBillboardLabels() const { return m_iconsAsBillboardLabels; }
  const std::map<eKxMapLayer, Layer>& GetLayers() const { return m_layers; }

  // Turns a fixed annotation without a rotation of its own so that its
  // icon stands upright: (x, y, z) to (x, z, -y).
  static const Kx::math::Matrix<float>& DefaultFixedAnnotationRotation();

 private:
  std::shared_ptr<KxMapCullObject> MakeCullObject(const KxMapBillboard& billboard) const;
  void BuildBillboard(const KxMapBillboard& billboard);

  eDestination m_destination;
  std::weak_ptr<KxMapTile> m_tile;
  Kx::math::QuadCoord m_quadCoord;
  std::shared_ptr<Billboards> m_billboards;
  std::shared_ptr<std::set<eKxMapLayer> > m_clearedLayers;
  std::map<eKxMapLayer, Layer> m_layers;
  bool m_built = false;
  bool m_asked = false;
  KxMapLabelRefusals m_refusals;
  bool m_iconsAsBillboardLabels;
  std::weak_ptr<KxMapGlyphServer> m_glyphServer;
  std::weak_ptr<Kx::Graphics::RenderInterface> m_renderInterface;
};

// Whether vertices first to first + count - 1 of a list of `size` lie in it
// and are at least one; logs a Warning when not.
bool KxMapFindBoundsRangeValid(uint64_t first, uint64_t count, uint64_t size);

// The component-wise minimum and maximum position of `count` vertices from
// `first`. A range that is empty or leaves the list gives two zero points
// (and the Warning above).
template <typename V>
std::pair<Kx::math::Point3<float>, Kx::math::Point3<float> > KxMapFindBounds(const std::vector<V>& vertices,
                                                                             unsigned first, unsigned count) {
  std::pair<Kx::math::Point3<float>, Kx::math::Point3<float> > bounds(Kx::math::Point3<float>(0, 0, 0),
                                                                      Kx::math::Point3<float>(0, 0, 0));
  if (!KxMapFindBoundsRangeValid(first, count, vertices.size())) return bounds;
  constexpr int components = std::min(V::coord_components, 3);
  for (int i = 0; i < components; ++i) bounds.first[i] = bounds.second[i] = vertices[first].GetCoord(i);
  for (uint64_t v = uint64_t(first) + 1; v < uint64_t(first) + count; ++v) {
    for (int i = 0; i < components; ++i) {
      const float c = vertices[v].GetCoord(i);
      bounds.first[i] = std::min(bounds.first[i], c);
      bounds.second[i] = std::max(bounds.second[i], c);
    }
  }
  return bounds;
}
