#pragma once
// The CPU geometry of one shape model: vertex lists per vertex layout and one
// draw range per shape. Polylines become triangle strips whose vertices carry
// offset vectors that the renderer scales to the line width; polygons become
// triangle lists; textured quads two textured triangles. Positions are
// relative to the model's origin. Built on a Build thread; no GPU work.
#include <cstdint>
#include <list>
#include <memory>
#include <tuple>
#include <vector>

#include "RenderEngine/Model/ShapeAttributes.h"
#include "foundation/Math/Point.h"
#include "foundation/Math/Vertex.h"

class KxMapTexture;

namespace Kx {
namespace openGLMap {

class Model;

class ModelVBOGeometry {
 public:
  template <int C, int T, typename E, int P, bool Offset>
  using V = Kx::math::Vertex<C, Kx::math::TexCoord<T, E>, 0, P, Offset, false>;
  // The layouts (their Type() in brackets) and what fills them.
  using Plain2d = V<0, 0, short, 2, false>;                   // (1) nothing
  using Plain3d = V<0, 0, short, 3, false>;                   // (2) polygons
  using TexturedLine = V<0, 2, float, 2, true>;               // (14) textured polylines
  using TexturedPolygon = V<0, 2, float, 3, false>;           // (5) textured polygons
  using Line = V<0, 2, short, 2, true>;                       // (13) polylines
  using TexturedOffset3d = V<0, 2, float, 3, true>;           // (16) nothing
  using Quad = V<0, 2, short, 3, false>;                      // (4) textured quads
  using ColoredOffset2d = V<4, 0, short, 2, true>;            // (17) nothing
  using ColoredOffset3d = V<4, 0, short, 3, true>;            // (18) nothing
  using ColoredTexturedOffset2d = V<4, 2, float, 2, true>;    // (20) nothing
  using ColoredTexturedOffset3d = V<4, 2, float, 3, true>;    // (22) nothing

  // One Holder<layout> per layout, in the order above.
  template <template <typename> class Holder>
  using PerLayout = std::tuple<Holder<Plain2d>, Holder<Plain3d>, Holder<TexturedLine>, Holder<TexturedPolygon>,
                               Holder<Line>, Holder<TexturedOffset3d>, Holder<Quad>, Holder<ColoredOffset2d>,
                               Holder<ColoredOffset3d>, Holder<ColoredTexturedOffset2d>,
                               Holder<ColoredTexturedOffset3d>>;
  template <typename Vertex>
  using VertexList = std::shared_ptr<std::vector<Vertex>>;

  // One draw range of one vertex list.
  struct Segment {
    Segment(uint32_t layout_, uint32_t first_, uint32_t count_, uint32_t primitive_,
            const ShapeAttributes& attributes_)
        : layout(layout_), first(first_), count(count_), primitive(primitive_), attributes(attributes_) {}

    uint32_t layout;     // the list's vertex layout id
    uint32_t first;      // its first vertex in that list
    uint32_t count;      // 0 for a shape without geometry
    uint32_t primitive;  // Kx::Graphics::ePrimitiveTopology
    ShapeAttributes attributes;
    std::shared_ptr<KxMapTexture> texture;  // set when the model is delivered
  };

  // Generates every shape of the model, in order. Copies share the vertex
  // lists.
  explicit ModelVBOGeometry(const std::shared_ptr<Model>& model);

  template <typename Vertex>
  VertexList<Vertex>& getVertexContainer() {
    return std::get<VertexList<Vertex>>(m_lists);
  }
  template <typename Vertex>
  const VertexList<Vertex>& VertexContainer() const {
    return std::get<VertexList<Vertex>>(m_lists);
  }
  const std::list<Segment>& GetSegments() const { return m_segments; }
  const Kx::math::Point<3, double>& GetOrigin() const { return m_origin; }

  // Each appends the shape's vertices (projected points) to its layout's list
  // and one segment; the quad adds neither without 2 or 4 points.
  void GenerateModelPolyline(const std::vector<Kx::math::Point<3, double>>& points, const ShapeAttributes& attributes);
  void GenerateTexturePolyline(const std::vector<Kx::math::Point<3, double>>& points,
                               const ShapeAttributes& attributes);
  void GenerateModelPolygon(const std::vector<Kx::math::Point<3, double>>& points, const ShapeAttributes& attributes);
  void GenerateTexturePolygon(const std::vector<Kx::math::Point<3, double>>& points,
                              const ShapeAttributes& attributes);
  void GenerateTexturedQuad(const std::vector<Kx::math::Point<3, double>>& points, const ShapeAttributes& attributes);

 private:
  // Runs fill(list) on the layout's list and records what it appended.
  template <typename Vertex, typename Fill>
  void AppendSegment(uint32_t primitive, const ShapeAttributes& attributes, Fill fill);

  PerLayout<VertexList> m_lists;
  std::list<Segment> m_segments;
  Kx::math::Point<3, double> m_origin;
};

}  // namespace openGLMap
}  // namespace Kx
