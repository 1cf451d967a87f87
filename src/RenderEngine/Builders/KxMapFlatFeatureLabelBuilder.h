#pragma once
// The common part of the line and point label builders: render packages that
// build a tile's labels lying in the map plane from the tile's parked label
// build data. The base asks the glyph server for every label's glyphs, waits
// until all of them are in the atlas, then builds all labels in one pass
// through the derived Build of one label, and on the rendering thread hands
// the draw ranges and vertices to the tile through the derived SetTileData.
//
// It also holds the geometry of line labels: glyphs placed along a polyline
// (in global-grid units relative to the tile's origin), the bend tests of a
// placement, the four reading directions, the label's up vector for culling,
// the re-laying of joined Arabic letters and the quads of one copy.
//
// A builder never keeps its tile, render interface or glyph server alive.
//
// The labels hold their glyph strings while a builder waits for them, and
// builders of one tile share its labels: a builder asks again for any label
// whose glyph string another builder released. A label that got no glyphs
// for want of an atlas cell is built as nothing; the builder tells the tile
// when it delivers, so that those labels are asked again once cells are
// free. A builder dropped before it delivered releases its labels' glyphs.
#include <cstdint>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

#include "RenderEngine/Builders/KxMapLabelRefusals.h"
#include "RenderEngine/Builders/KxMapRenderPackage.h"
#include "RenderEngine/Config/KxMapColor.h"
#include "RenderEngine/Engine/BoundingBoxDisplayConfig.h"
#include "RenderEngine/Text/KxMapGlyphString.h"
#include "foundation/Math/OrientedBoundingRect.h"
#include "foundation/Math/Point.h"
#include "foundation/Math/Vec.h"
#include "foundation/Math/Vertex.h"

class KxMapCullObject;
struct KxMapFlatLabelBuildData;
class KxMapFlatLabelParams;
class KxMapGlyph;
class KxMapGlyphServer;
class KxMapLabel;
class KxMapStyleParamsFactory;
class KxMapTile;
template <typename B>
class KxMapRenderData;
namespace Kx {
namespace Foundation {
class Topic;
}
namespace Graphics {
class RenderInterface;
}
}  // namespace Kx

class KxMapFlatFeatureLabelBuilder : public KxMapRenderPackage {
 public:
  // The draw range of one copy of a line label, or of one point label with
  // all its lines.
  struct Segment {
    KxMapGlyphString glyphs;
    KxMapColor textColor;
    KxMapColor outlineColor;
    uint32_t first = 0;
    uint32_t count = 0;  // six per glyph
    std::shared_ptr<KxMapCullObject> cullObject;
  };

  // One glyph placed on a line: where it starts and its unit writing
  // direction. The distance along the line is 0 unless the placement was
  // made by arc length.
  struct GlyphPlacement {
    std::shared_ptr<KxMapGlyph> glyph;
    double distance = 0;
    Kx::math::Point3<double> position;
    Kx::math::Vec3<double> direction;
  };

  // What building one label in one direction gave. A span whose end equals
  // its first vertex stands for a copy that was not built.
  struct Span {
    uint32_t first = 0;
    uint32_t end = 0;
    bool culled = false;  // failed the bend tests; built only to show them
    KxMapColor debugColor{255, 255, 255, 255};
    Kx::math::Vec3<float> up{0.0f, 0.0f, 0.0f};
  };

  // The reading directions of a line label. Horizontal ones write the glyphs
  // one after another along the line, the others stack them.
  enum eSplineLabelDirection {
    eSplineLabelDirection_Up = 0,
    eSplineLabelDirection_Right = 1,
    eSplineLabelDirection_Down = 2,
    eSplineLabelDirection_Left = 3,
  };

  using Segments = std::deque<std::shared_ptr<Segment> >;
  using VertexType = Kx::math::Vertex<0, Kx::math::TexCoord<2, short>, 0, 3, false, false>;
  // The coloured vertices of the debug outlines of the cull bounds.
  using BoundingBoxVertex = Kx::math::Vertex<4, Kx::math::TexCoord<0, short>, 0, 3, false, false>;
  using Spline = std::deque<Kx::math::Point<3, double> >;
  using Placements = std::deque<GlyphPlacement>;

  ~KxMapFlatFeatureLabelBuilder() override;

  // Rendering thread. Builds once every glyph is loaded, then hands the
  // render data to the tile and clears the labels' glyph strings; false while
  // glyphs load. A gone tile or render interface drops the package.
  bool Deliver() override;
  // The vertices built so far; 0 while glyphs load.
  uint32_t Count() override;
  KxMapTileOwner Owner() const override { return KxMapTileOwner(m_tile); }

  // Builds every label once all glyph strings are loaded; true once built.
  // Until then each call first asks for the glyphs of labels that have none.
  bool Build(const std::shared_ptr<KxMapTile>& tile, const std::shared_ptr<KxMapStyleParamsFactory>& styles);
  // Asks the glyph server for the glyphs of every label that has none and
  // was not refused a cell by this builder.
  void BuildGlyphStrings(const std::shared_ptr<KxMapStyleParamsFactory>& styles);
  void ClearGlyphStrings();
  // Some label got no glyphs for want of an atlas cell.
  bool RefusedLabels() const;

  bool ShowCulled() const;
  bool VerticalLabelsEnabled() const;
  float Zoom() const { return m_zoom; }

  const std::weak_ptr<KxMapTile>& Tile() const { return m_tile; }
  const std::shared_ptr<KxMapFlatLabelBuildData>& BuildData() const { return m_buildData; }
  // Empty until built.
  const std::shared_ptr<Segments>& GetSegments() const { return m_segments; }
  const std::shared_ptr<std::vector<VertexType> >& GetVertices() const { return m_vertices; }

  // The direction table.
  static bool Horizontal(eSplineLabelDirection direction);
  // +1 when the text runs in the order of the line's points, -1 against it
  // (also for any value outside the table).
  static float AlongAgainst(eSplineLabelDirection direction);

  // One placement per glyph of the label, centred on the middle of the line,
  // or none when the label cannot be placed (logged). A label longer than its
  // line is placed while the ratio of the lengths stays within the limit; its
  // outer glyphs then run straight on past the line's ends. Repeated points
  // of the line are ignored.
  static Placements PlaceGlyphs(const KxMapLabel& label, const Spline& spline, unsigned fontSize, float scale,
                                eSplineLabelDirection direction, double spacing, double lengthLimitRatio);
  // (kinky, windy): neighbouring glyphs turn by more than maxAngle degrees,
  // or the heading sweeps a range of more than maxAngleRange degrees; the
  // test stops at the first failure. No placements give (true, true).
  static std::pair<bool, bool> TooKinkyOrWindy(const Placements& placements, double maxAngle, double maxAngleRange);
  // The label's up vector for culling, not normalised: the chord from
  // centre - halfLength to centre + halfLength along the line, turned a
  // quarter left for horizontal directions and reversed for the others.
  static Kx::math::Vec3<float> CalculateLabelUp(const Spline& spline, float centre, float halfLength,
                                                eSplineLabelDirection direction);
  // The placement of `glyph` following `previous` by arc length.
  static GlyphPlacement NextPlacementAlongSpline(const Spline& spline, const GlyphPlacement& previous,
                                                 const std::shared_ptr<KxMapGlyph>& glyph, unsigned fontSize,
                                                 float scale, eSplineLabelDirection direction);
  // A copy with each direction averaged with its neighbours'.
  static Placements BlendGlyphOrientation(const Placements& placements);
  // Re-lays every run of joining Arabic letters as one straight chain, each
  // letter starting where the previous one ends, centred where the run's
  // letters started.
  static void ReshapingForContextualGlyphs(Placements& placements, unsigned fontSize, float scale,
                                           eSplineLabelDirection direction);

  // The lines and points of this unit log here, at Warning.
  static Kx::Foundation::Topic& LabelTopic();

 protected:
  // Asks for the glyph strings; the derived constructor then builds.
  KxMapFlatFeatureLabelBuilder(std::weak_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                               const std::shared_ptr<KxMapTile>& tile, float zoom,
                               const std::shared_ptr<KxMapGlyphServer>& glyphServer,
                               const std::shared_ptr<KxMapFlatLabelBuildData>& buildData,
                               const BoundingBoxDisplayConfig& boundingBoxConfig,
                               const std::shared_ptr<KxMapStyleParamsFactory>& styles);

  virtual void SetTileData(const std::shared_ptr<KxMapTile>& tile,
                           const std::shared_ptr<KxMapRenderData<KxMapFlatFeatureLabelBuilder> >& renderData,
                           const std::shared_ptr<KxMapFlatLabelBuildData>& buildData) = 0;
  // Appends the geometry and segments of one label.
  virtual void Build(const KxMapFlatLabelParams& params, const std::shared_ptr<KxMapTile>& tile,
                     const KxMapLabel& label) = 0;

  // Appends the quads of one copy of a line label; upright copies stand up
  // from the map for the perspective view.
  Span BuildSplineLabelGeometry(const KxMapFlatLabelParams& params, const KxMapLabel& label, const Spline& spline,
                                eSplineLabelDirection direction, bool upright);

  // When bounding boxes are shown and the render interface is alive, hands
  // the outline vertices to the object as its debug buffer.
  void AttachBoundingBoxes(KxMapCullObject& object, const std::shared_ptr<std::vector<BoundingBoxVertex> >& outline) const;
  // Two triangles covering the rectangle.
  static void AddRectTriangles(std::vector<BoundingBoxVertex>& outline,
                               const Kx::math::OrientedBoundingRect<float>& rect, const KxMapColor& color);
  // The glyph string's length along the line at the glyphs' size.
  static float LabelLength(const KxMapGlyphString& glyphs, unsigned fontSize, float scale, double spacing,
                           eSplineLabelDirection direction);

  // Tells the tile whether labels of the kind were refused cells, with the
  // atlas's free cells before they asked; by SetTileData, after the tile
  // took the data.
  void NoteRefusals(KxMapTile& tile, unsigned kind) const;

  // The style level of the builder's zoom.
  unsigned Level() const;
  const std::weak_ptr<KxMapGlyphServer>& GlyphServer() const { return m_glyphServer; }
  const std::weak_ptr<Kx::Graphics::RenderInterface>& RenderInterface() const { return m_renderInterface; }
  const BoundingBoxDisplayConfig& BoundingBoxConfig() const { return m_boundingBoxConfig; }

 private:
  std::weak_ptr<KxMapGlyphServer> m_glyphServer;
  std::shared_ptr<Segments> m_segments;
  std::shared_ptr<std::vector<VertexType> > m_vertices;
  float m_zoom;
  std::weak_ptr<Kx::Graphics::RenderInterface> m_renderInterface;
  std::weak_ptr<KxMapTile> m_tile;
  std::shared_ptr<KxMapFlatLabelBuildData> m_buildData;
  BoundingBoxDisplayConfig m_boundingBoxConfig;
  KxMapLabelRefusals m_refusals;
  bool m_delivered = false;
};
