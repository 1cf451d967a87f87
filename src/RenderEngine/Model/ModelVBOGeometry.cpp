#include "RenderEngine/Model/ModelVBOGeometry.h"

#include <deque>

#include "RenderEngine/Builders/KxMapVertexWriters.h"
#include "RenderEngine/Model/Model.h"
#include "RenderInterface/RenderTypes.h"
#include "foundation/Math/EdgeTriStrips.h"
#include "foundation/Math/GlobalGrid.h"
#include "foundation/Math/KxMapTriangulator.h"

using Kx::Graphics::ePrimitiveTopology_TriangleList;
using Kx::Graphics::ePrimitiveTopology_TriangleStrip;
using Kx::math::Point;
using Kx::math::Point2;
using Kx::math::Point3;
using Kx::math::Vec2;

namespace Kx {
namespace openGLMap {

namespace {

// Turns of more than 45 degrees start a new run of a polyline.
constexpr double kBreakAngle = 45.0;
// What polylines without a texture of their own are drawn with.
const char* const kDefaultLineTexture = "RoadTexture.png";

template <typename Vertex>
std::shared_ptr<std::vector<Vertex>> EmptyList() {
  return std::make_shared<std::vector<Vertex>>();
}

// The texture's size in pixels: the client image's when the shape names no
// texture file.
struct TextureSize {
  explicit TextureSize(const ShapeAttributes& a)
      : width(a.GetTextureName().empty() ? a.GetClientTexture().width : a.GetTextureWidth()),
        height(a.GetTextureName().empty() ? a.GetClientTexture().height : a.GetTextureHeight()) {}
  double width;
  double height;
};

// A polyline's attributes: the default line texture unless it has its own.
ShapeAttributes LineAttributes(const ShapeAttributes& attributes) {
  if (attributes.HasTexture()) return attributes;
  ShapeAttributes withTexture(attributes);
  withTexture.SetTextureName(kDefaultLineTexture);
  return withTexture;
}

// The points relative to the origin, each the short way round the world
// from the one before (the first from the origin), so that a shape across
// the 180th meridian is drawn across it rather than back round the world.
std::deque<Point<3, double>> Relative(const std::vector<Point<3, double>>& points,
                                      const Point<3, double>& origin) {
  std::deque<Point<3, double>> relative;
  double x = origin[0];
  for (const Point<3, double>& p : points) {
    x += Kx::math::globalShortDeltaX(x, p[0]);
    relative.emplace_back(x - origin[0], p[1] - origin[1], p[2] - origin[2]);
  }
  return relative;
}

// Strip vertices as line vertices: x and y of the point and of the offset.
template <typename List, typename Strip>
void AppendLineStrip(List& list, const Strip& strip) {
  for (const auto& v : strip)
    addVertex(list, Point2<double>(v.point[0], v.point[1]), v.texCoord, Vec2<double>(v.offset[0], v.offset[1]));
}

}  // namespace

ModelVBOGeometry::ModelVBOGeometry(const std::shared_ptr<Model>& model)
    : m_lists(EmptyList<Plain2d>(), EmptyList<Plain3d>(), EmptyList<TexturedLine>(), EmptyList<TexturedPolygon>(),
              EmptyList<Line>(), EmptyList<TexturedOffset3d>(), EmptyList<Quad>(), EmptyList<ColoredOffset2d>(),
              EmptyList<ColoredOffset3d>(), EmptyList<ColoredTexturedOffset2d>(),
              EmptyList<ColoredTexturedOffset3d>()) {
  if (!model) return;
  m_origin = model->GetOrigin();
  for (const Model::ProjectedShape& shape : model->GetProjectedShapes()) {
    if (!shape.points) continue;
    const bool textured = shape.attributes.IsTextured();
    switch (shape.type) {
      case eShapeType_Polygon:
        textured ? GenerateTexturePolygon(*shape.points, shape.attributes)
                 : GenerateModelPolygon(*shape.points, shape.attributes);
        break;
      case eShapeType_TexturedQuad:
        GenerateTexturedQuad(*shape.points, shape.attributes);
        break;
      case eShapeType_Polyline:
        textured ? GenerateTexturePolyline(*shape.points, shape.attributes)
                 : GenerateModelPolyline(*shape.points, shape.attributes);
        break;
    }
  }
}

template <typename Vertex, typename Fill>
void ModelVBOGeometry::AppendSegment(uint32_t primitive, const ShapeAttributes& attributes, Fill fill) {
  std::vector<Vertex>& list = *getVertexContainer<Vertex>();
  const size_t first = list.size();
  fill(list);
  m_segments.emplace_back(static_cast<uint32_t>(Vertex::Type()), static_cast<uint32_t>(first),
                          static_cast<uint32_t>(list.size() - first), primitive, attributes);
}

void ModelVBOGeometry::GenerateModelPolyline(const std::vector<Point<3, double>>& points,
                                             const ShapeAttributes& attributes) {
  AppendSegment<Line>(ePrimitiveTopology_TriangleStrip, LineAttributes(attributes), [&](std::vector<Line>& list) {
    AppendLineStrip(list, *Kx::triangulator::edgeToTriStripWithVectorOffset(Relative(points, m_origin), 1.0,
                                                                             kBreakAngle));
  });
}

void ModelVBOGeometry::GenerateTexturePolyline(const std::vector<Point<3, double>>& points,
                                               const ShapeAttributes& attributes) {
  const TextureSize size(attributes);
  AppendSegment<TexturedLine>(
      ePrimitiveTopology_TriangleStrip, LineAttributes(attributes), [&](std::vector<TexturedLine>& list) {
        // u grows by the 3-D length over 2 (width / height) s; a zero size
        // or stretch is logged and draws nothing.
        AppendLineStrip(list, *Kx::triangulator::edgeToTriStripWithTextureAndVectorOffset(
                                  Relative(points, m_origin), 1.0, kBreakAngle, size.width, size.height,
                                  attributes.GetStretchFactor()));
      });
}

void ModelVBOGeometry::GenerateModelPolygon(const std::vector<Point<3, double>>& points,
                                            const ShapeAttributes& attributes) {
  AppendSegment<Plain3d>(ePrimitiveTopology_TriangleList, attributes, [&](std::vector<Plain3d>& list) {
    const auto triangles = Kx::triangulator::polygonToTriangles({Relative(points, m_origin)});
    if (!triangles) return;
    for (const Point<3, double>& p : *triangles) addVertex(list, Point3<double>(p));
  });
}

void ModelVBOGeometry::GenerateTexturePolygon(const std::vector<Point<3, double>>& points,
                                              const ShapeAttributes& attributes) {
  const TextureSize size(attributes);
  const double s = attributes.GetStretchFactor();
  AppendSegment<TexturedPolygon>(ePrimitiveTopology_TriangleList, attributes, [&](std::vector<TexturedPolygon>& list) {
    if (size.width == 0 || size.height == 0 || s == 0) {
      Kx::triangulator::detail::LogZeroTextureSize();
      return;
    }
    // One texture repeat covers (width / height) s of the grid per pixel.
    const double f = (size.width / size.height) * s;
    const auto triangles = Kx::triangulator::polygonToTriangles({Relative(points, m_origin)});
    if (!triangles) return;
    for (const Point<3, double>& p : *triangles)
      addVertex(list, Point3<double>(p), Point2<double>(p[0] / (size.width * f), p[1] / (size.height * f)));
  });
}

void ModelVBOGeometry::GenerateTexturedQuad(const std::vector<Point<3, double>>& points,
                                            const ShapeAttributes& attributes) {
  std::vector<Point<3, double>> corners;
  if (points.size() == 2) {
    // Opposite corners: the other two take x from one and y, z from the other.
    const Point<3, double>& p = points[0];
    const Point<3, double>& q = points[1];
    corners = {p, Point<3, double>(p[0], q[1], q[2]), q, Point<3, double>(q[0], p[1], p[2])};
  } else if (points.size() == 4) {
    corners = points;
  } else {
    return;
  }
  const auto triangles = Kx::triangulator::polygonToTriangles({Relative(corners, m_origin)});
  // The texture corners below fit the two triangles of a quad only.
  if (!triangles || triangles->size() != 6) return;
  static const Point2<double> kCorners[6] = {{1, 0}, {0, 1}, {0, 0}, {0, 1}, {1, 0}, {1, 1}};
  AppendSegment<Quad>(ePrimitiveTopology_TriangleList, attributes, [&](std::vector<Quad>& list) {
    for (size_t k = 0; k < 6; ++k) addVertex(list, Point3<double>((*triangles)[k]), kCorners[k]);
  });
}

}  // namespace openGLMap
}  // namespace Kx
