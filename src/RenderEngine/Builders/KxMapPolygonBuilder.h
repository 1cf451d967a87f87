#pragma once
// The builder of a tile's areas (parks, water, buildings and the other area
// types): each polygon is triangulated, outer ring and holes together, into
// a triangle list. Plain areas get positions only, patterned areas also
// texture coordinates that repeat in global-grid space, so patterns meet
// without seams across tiles. Colour and texture are looked up per group of
// ranges when drawing, so consecutive areas of one style share a group.
//
// Its plain and patterned render data are named by tag types below that are
// never made.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "RenderEngine/Builders/KxMapBasePolygonBuilder.h"
#include "foundation/Math/Point.h"
#include "foundation/Math/Vertex.h"

class KxMapConf;
class KxMapStyleParamsFactory;

class KxMapPolygonBuilder : public KxMapBasePolygonBuilder {
 public:
  using PlainVertexType = Kx::math::Vertex<0, Kx::math::TexCoord<0, short>, 0, 3, false, false>;
  using PatternedVertexType = Kx::math::Vertex<0, Kx::math::TexCoord<2, float>, 0, 3, false, false>;

  // Builds everything here, on the producing thread; the tile must be given.
  // An empty polygon pointer builds nothing. Neither the polygons nor the
  // configuration (accepted, not read) are kept: waiting in the render-package
  // queue, the builder holds only its four lists.
  KxMapPolygonBuilder(std::weak_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                      const std::shared_ptr<KxMapTile>& tile, const std::shared_ptr<KxMapConf>& conf,
                      const std::shared_ptr<Polygons>& polygons, const std::shared_ptr<KxMapStyleParamsFactory>& styles);
  ~KxMapPolygonBuilder() override;

  // Rendering thread: replaces both render data of the tile, empty ones
  // included. Nothing happens once the tile or the device has gone. Always
  // finished.
  bool Deliver() override;
  // The vertices of both kinds.
  uint32_t Count() override;

  // Style values are read at level 0 whatever the tile's zoom. A polygon
  // without contours, one the triangulator cannot fill, and a patterned one
  // whose texture size or stretch factor is 0 or not finite (logged) are
  // skipped without splitting the groups around them.
  void BuildPolygons(const std::shared_ptr<Polygons>& polygons,
                     const std::shared_ptr<KxMapStyleParamsFactory>& styles) override;

  const std::shared_ptr<std::vector<PlainVertexType> >& PlainGeometry() const { return m_geometryPtr; }
  const std::shared_ptr<SegmentGroups>& PlainSegments() const { return m_segmentsPtr; }
  const std::shared_ptr<std::vector<PatternedVertexType> >& PatternedGeometry() const {
    return m_geometryPtrPatterned;
  }
  const std::shared_ptr<SegmentGroups>& PatternedSegments() const { return m_segmentsPtrPatterned; }

 private:
  Kx::math::Point<3, double> m_origin;  // of the tile, in global-grid units
  std::shared_ptr<std::vector<PlainVertexType> > m_geometryPtr;
  std::shared_ptr<SegmentGroups> m_segmentsPtr;
  std::shared_ptr<std::vector<PatternedVertexType> > m_geometryPtrPatterned;
  std::shared_ptr<SegmentGroups> m_segmentsPtrPatterned;
};

struct KxMapPlainPolygonBuilder {
  using Segments = KxMapBasePolygonBuilder::SegmentGroups;
  using VertexType = KxMapPolygonBuilder::PlainVertexType;
};

struct KxMapPatternedPolygonBuilder {
  using Segments = KxMapBasePolygonBuilder::SegmentGroups;
  using VertexType = KxMapPolygonBuilder::PatternedVertexType;
};
