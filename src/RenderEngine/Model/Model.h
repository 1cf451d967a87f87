#pragma once
// A shape model after projection: its shapes' points in the global grid
// (x, y) with the altitude in metres as z, and the origin that geometry is
// built around. Built on the host thread that reads the document; afterwards
// only the transparency changes, while views bake the model on their Build
// threads, so the shapes' attributes sit behind the model's mutex.
#include <list>
#include <memory>
#include <mutex>
#include <vector>

#include "RenderEngine/Model/Shape.h"
#include "foundation/Math/Point.h"

namespace Kx {
namespace openGLMap {

// The coordinate kind a model has been given.
enum eCoordType {
  eCoordType_LatLonAlt = 1,
  eCoordType_LatLonDelta = 2,
  eCoordType_XYZMetered = 3,
  eCoordType_None = 4,
};

class Model {
 public:
  struct ProjectedShape {
    ProjectedShape(const std::shared_ptr<std::vector<Kx::math::Point<3, double>>>& points_, eShapeType type_,
                   const ShapeAttributes& attributes_)
        : points(points_), type(type_), attributes(attributes_) {}

    std::shared_ptr<std::vector<Kx::math::Point<3, double>>> points;  // never null
    eShapeType type;
    ShapeAttributes attributes;
  };

  Model() = default;
  Model(const Model&) = delete;
  Model& operator=(const Model&) = delete;

  // Projects and appends a shape; refused (logged) when the model already
  // holds another coordinate kind or a point does not project to finite
  // grid coordinates. The first point of the first shape added that has
  // points becomes the origin.
  void Add(const Shape<LatLonAlt>& shape);
  // Not implemented: logged, nothing added. The first shape still fixes the
  // model's coordinate kind.
  void Add(const Shape<LatLonDelta>& shape);
  void Add(const Shape<XYZMetered>& shape);

  // Every shape's alpha; red, green and blue stay.
  void SetAlphaValue(unsigned char alpha);
  // Gives a model without a coordinate kind this one; true when the model now
  // has this kind.
  bool CheckForIncorrectVertexAssignment(eCoordType type);

  // A copy taken under the model's lock: the points are shared, the
  // attributes copied.
  std::list<ProjectedShape> GetProjectedShapes() const;
  eCoordType GetCoordType() const;
  // All zero until a shape with points was added.
  Kx::math::Point<3, double> GetOrigin() const;

 private:
  bool AssignCoordType(eCoordType type);  // m_mutex held
  void AddUnimplemented(eCoordType type, const char* signature);

  mutable std::mutex m_mutex;
  std::list<ProjectedShape> m_projectedShapes;
  eCoordType m_coordType = eCoordType_None;
  Kx::math::Point<3, double> m_origin;
  bool m_hasOrigin = false;
};

}  // namespace openGLMap
}  // namespace Kx
