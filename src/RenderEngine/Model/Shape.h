#pragma once
// The shapes of a shape model as the host gives them: polylines and polygons
// over one kind of coordinate, each with its drawing attributes.
#include <deque>

#include "RenderEngine/Model/ShapeAttributes.h"

namespace Kx {
namespace openGLMap {

// Degrees and metres: the only coordinates a model accepts.
struct LatLonAlt {
  LatLonAlt(double lat, double lon, double alt) : latitude(lat), longitude(lon), altitude(alt) {}
  double latitude;
  double longitude;
  double altitude;
};

// Coordinate kinds a model knows of but cannot place yet.
struct LatLonDelta {};
struct XYZMetered {};

enum eShapeType {
  eShapeType_Polyline = 0,
  eShapeType_Polygon = 1,
  eShapeType_TexturedQuad = 2,
};

template <typename C>
class Shape {
 public:
  explicit Shape(const ShapeAttributes& attributes) : m_attributes(attributes) {}
  virtual ~Shape() = default;

  virtual void SetCoordinates(const std::deque<C>& coordinates) { m_coordinates = coordinates; }
  virtual eShapeType Type() const = 0;

  const std::deque<C>& Coordinates() const { return m_coordinates; }
  const ShapeAttributes& Attributes() const { return m_attributes; }

 private:
  std::deque<C> m_coordinates;
  ShapeAttributes m_attributes;
};

template <typename C>
class Polyline : public Shape<C> {
 public:
  using Shape<C>::Shape;
  eShapeType Type() const override { return eShapeType_Polyline; }
};

template <typename C>
class Polygon : public Shape<C> {
 public:
  using Shape<C>::Shape;
  eShapeType Type() const override { return eShapeType_Polygon; }
};

}  // namespace openGLMap
}  // namespace Kx
