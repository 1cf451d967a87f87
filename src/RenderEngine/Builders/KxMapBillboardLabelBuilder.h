#pragma once
// The builder of billboard labels: names on sign boards that stand up and
// face the viewer in the perspective view. A label is an optional sign
// board, the style's icon stretched to the text's width, and its text,
// optionally preceded by a copy of the text drawn as its halo. The geometry
// lies in a local plane (x right, y up, z 0) in pixels of the glyphs at the
// style's render size; the label's cull object carries the position.
//
// Two forms: as a render package it builds a tile's billboard labels and
// hands their render data and one cull object per text to the tile; for a
// billboard annotation the canvas keeps one builder per label and asks it
// for its render data when drawing. Neither keeps its tile, render
// interface or glyph server alive.
//
// A tile's labels hold their glyph strings while the builder waits for
// them; builders of one tile share its labels, so a builder asks again for
// any label whose glyph string another released. A label refused an atlas
// cell is built without text, and the tile learns of it when the builder
// delivers, so that it is asked again once cells are free. A builder
// dropped before it delivered releases its labels' glyphs.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "RenderEngine/Builders/KxMapBillboardIconBuilder.h"
#include "RenderEngine/Builders/KxMapLabelRefusals.h"
#include "RenderEngine/Builders/KxMapRenderPackage.h"
#include "RenderEngine/Config/KxMapBillboardParams.h"
#include "RenderEngine/Config/KxMapColor.h"
#include "RenderEngine/IKxMapEngine.h"
#include "RenderEngine/Text/KxMapGlyphString.h"
#include "foundation/Math/OrientedBoundingRect.h"
#include "foundation/Math/QuadCoord.h"
#include "foundation/Math/Vertex.h"

class KxMapCullObject;
class KxMapCullObjectPresentation;
class KxMapGlyphServer;
class KxMapLabel;
class KxMapStyleParamsFactory;
class KxMapTile;
template <typename B>
class KxMapRenderData;
namespace Kx {
namespace Graphics {
class RenderInterface;
}
}  // namespace Kx

class KxMapBillboardLabelBuilder : public KxMapRenderPackage {
 public:
  using LabelList = std::deque<std::shared_ptr<KxMapLabel> >;

  // One sign board's range.
  struct BillboardSegment {
    uint32_t first = 0;
    uint32_t count = 0;  // always 30: five quads
    std::string iconName;
  };

  // One label's text: its halo range (empty without a halo copy) drawn in
  // the outline colour, then its text range in the text colour, over the
  // sign board of the given index (-1 for none).
  struct TextSegment {
    KxMapGlyphString glyphs;
    KxMapColor outlineColor;
    uint32_t haloFirst = 0;
    uint32_t haloCount = 0;
    KxMapColor textColor;
    uint32_t textFirst = 0;
    uint32_t textCount = 0;
    int32_t signIndex = -1;
    std::shared_ptr<KxMapCullObject> cullObject;
  };

  struct Segments {
    std::shared_ptr<std::deque<BillboardSegment> > billboards;
    std::shared_ptr<std::deque<TextSegment> > texts;
  };

  using VertexType = Kx::math::Vertex<0, Kx::math::TexCoord<2, short>, 0, 3, false, false>;
  using Vertices = std::vector<VertexType>;
  using RenderData = KxMapRenderData<KxMapBillboardLabelBuilder>;

  // The builder of a tile's billboard labels; every label is read with its
  // style's level-0 parameters. Builds at once when the glyphs are loaded.
  KxMapBillboardLabelBuilder(std::weak_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                             const std::shared_ptr<KxMapTile>& tile,
                             const std::shared_ptr<KxMapGlyphServer>& glyphServer,
                             const std::shared_ptr<LabelList>& labels,
                             const std::shared_ptr<KxMapStyleParamsFactory>& styles);
  // The builder of one annotation's label, which may be absent: then it
  // never builds.
  KxMapBillboardLabelBuilder(std::weak_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                             const std::shared_ptr<KxMapGlyphServer>& glyphServer,
                             const std::shared_ptr<KxMapLabel>& label, const KxMapBillboardParams& params);
  ~KxMapBillboardLabelBuilder() override;

  // Tile labels, rendering thread: once built, hands the render data to the
  // tile, replaces its billboard-label cull objects and clears the labels'
  // glyph strings; false while glyphs load. A gone tile or render interface
  // drops the package.
  bool Deliver() override;
  // Builds when it can; 0 while glyphs load.
  uint32_t Count() override;
  KxMapTileOwner Owner() const override { return KxMapTileOwner(m_tile); }

  // Asks for the glyphs of every tile label to be shown that has none and
  // was not refused a cell by this builder.
  void BuildGlyphStrings(const std::shared_ptr<KxMapGlyphServer>& glyphServer,
                         const std::shared_ptr<KxMapStyleParamsFactory>& styles);
  void ClearGlyphStrings();
  // Some tile label got no glyphs for want of an atlas cell.
  bool RefusedLabels() const;
  // Builds the tile labels once every glyph string is loaded; true once
  // built. Until then each call first asks for the glyphs labels lack.
  bool Build(const std::shared_ptr<KxMapStyleParamsFactory>& styles);
  // Builds the annotation's label once its glyph string is loaded; true once
  // built.
  bool Build(const std::shared_ptr<KxMapLabel>& label, const KxMapBillboardParams& params);

  // Appends the glyph quads of the label's text, centred on the style's text
  // x with the glyphs' centres on its text y.
  static void BuildText(const KxMapLabel& label, const KxMapBillboardParams& params, Vertices& vertices);

  // Annotation label, rendering thread: the render data, made once the
  // glyphs are loaded; empty until then and for a builder without a label.
  const std::shared_ptr<RenderData>& GetRenderData();
  // Stores the pickable and gives it to the label's cull object.
  void AttachPickable(const std::shared_ptr<const IKxMapEngine::Pickable>& pickable);

  const std::weak_ptr<KxMapTile>& Tile() const { return m_tile; }
  const std::shared_ptr<LabelList>& Labels() const { return m_labels; }
  bool VerticalLabelsEnabled() const { return m_verticalLabelsEnabled; }
  // Empty until built.
  const std::shared_ptr<Segments>& GetSegments() const { return m_segmentsPtr; }
  const std::shared_ptr<Vertices>& GetGeometry() const { return m_geometryPtr; }
  // The presentation of a host billboard annotation's cull object; empty
  // for a tile's labels.
  const std::shared_ptr<KxMapCullObjectPresentation>& CullPresentation() const { return m_cullObjectPresentation; }
  const std::shared_ptr<const IKxMapEngine::Pickable>& GetPickable() const { return m_pickable; }

 private:
  // The cull object of a label with text, without its bounds.
  std::shared_ptr<KxMapCullObject> MakeCullObject(const KxMapLabel& label, const KxMapBillboardParams& params) const;
  // Appends one label's sign board and texts; the text segment and the
  // footprint go to cullObject, none without one.
  void BuildLabel(const KxMapLabel& label, const KxMapBillboardParams& params, Segments& segments,
                  Vertices& vertices, const std::shared_ptr<KxMapCullObject>& cullObject) const;
  // Whether the label holds glyphs afterwards.
  bool AskForGlyphs(KxMapLabel& label, const std::shared_ptr<KxMapGlyphServer>& server,
                    const KxMapBillboardParams& params) const;
  // What AskForGlyphs asks of the atlas.
  static KxMapGlyphRequest GlyphRequest(const KxMapLabel& label, const KxMapBillboardParams& params);

  bool m_verticalLabelsEnabled = false;
  std::weak_ptr<KxMapTile> m_tile;
  Kx::math::QuadCoord m_quadCoord;
  std::shared_ptr<LabelList> m_labels;
  std::weak_ptr<Kx::Graphics::RenderInterface> m_renderInterface;
  std::weak_ptr<KxMapGlyphServer> m_glyphServer;
  std::shared_ptr<KxMapStyleParamsFactory> m_styles;
  std::shared_ptr<Segments> m_segmentsPtr;
  std::shared_ptr<Vertices> m_geometryPtr;
  std::shared_ptr<const IKxMapEngine::Pickable> m_pickable;
  std::shared_ptr<RenderData> m_renderData;
  std::shared_ptr<KxMapCullObjectPresentation> m_cullObjectPresentation;
  std::shared_ptr<KxMapLabel> m_label;
  KxMapBillboardParams m_params;
  KxMapLabelRefusals m_refusals;
  bool m_delivered = false;
};

// The rectangle of the minimum and maximum corners of `count` vertices from
// `first`.
template <typename V>
Kx::math::OrientedBoundingRect<float> KxMapFindBoundingRect(const std::vector<V>& vertices, unsigned first,
                                                           unsigned count) {
  const auto bounds = KxMapFindBounds(vertices, first, count);
  return Kx::math::OrientedBoundingRect<float>(bounds.first, bounds.second);
}
