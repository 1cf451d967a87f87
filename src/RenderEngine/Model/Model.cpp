/*
 * Turns shapes given in latitude, longitude and altitude into grid points and keeps them with
 * their attributes behind one mutex. Add projects the whole shape before it takes the lock, then
 * fixes or checks the coordinate kind, sets the origin once and appends the shape. The overloads
 * for the other two kinds append nothing but can still fix the kind, after which shapes in
 * latitude, longitude and altitude are refused.
 */
#include "RenderEngine/Model/Model.h"

#include <cmath>

#include "foundation/Log.h"
#include "foundation/Math/GlobalGrid.h"

using Kx::Foundation::LogLevel_Error;
using Kx::Foundation::LogLevel_Warning;

KX_LOG_INIT();
static Kx::Foundation::Topic s_modelTopic("Model");

namespace Kx {
namespace openGLMap {

void Model::Add(const Shape<LatLonAlt>& shape) {
  auto points = std::make_shared<std::vector<Kx::math::Point<3, double>>>();
  points->reserve(shape.Coordinates().size());
  for (const LatLonAlt& c : shape.Coordinates()) {
    const Kx::math::Point<3, double> p = Kx::math::latLonToGlobal(c.latitude, c.longitude, c.altitude);
    // A point that does not project would take the origin, and with it every
    // other shape of the model; only this shape goes.
    if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) {
      KX_LOG(s_modelTopic, LogLevel_Warning) << "Shape refused: point " << points->size() << " (" << c.latitude
                                             << ", " << c.longitude << ", " << c.altitude << ") is not finite";
      // Leaving before AssignCoordType means that a shape refused here fixes neither the
      // coordinate kind nor the origin.
      return;
    }
    points->push_back(p);
  }

  std::lock_guard<std::mutex> lock(m_mutex);
  if (!AssignCoordType(eCoordType_LatLonAlt)) {
    KX_LOG(s_modelTopic, LogLevel_Error) << "Incorrect coordinate type for Model::Add(Shape<LatLonAlt> const & shape)";
    return;
  }
  // The flag is needed because an all-zero origin could also be a real point. A shape without
  // points is still appended but leaves the origin to a later one.
  if (!m_hasOrigin && !points->empty()) {
    m_origin = points->front();
    m_hasOrigin = true;
  }
  m_projectedShapes.emplace_back(points, shape.Type(), shape.Attributes());
}

void Model::AddUnimplemented(eCoordType type, const char* signature) {
  bool assigned;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The kind is settled under the lock and the result logged after it; a mismatch logs two
    // lines, the wrong kind and the unimplemented call.
    assigned = AssignCoordType(type);
  }
  if (!assigned) KX_LOG(s_modelTopic, LogLevel_Error) << "Incorrect coordinate type for " << signature;
  KX_LOG(s_modelTopic, LogLevel_Error) << "Unimplemented function " << signature;
}

void Model::Add(const Shape<LatLonDelta>&) {
  AddUnimplemented(eCoordType_LatLonDelta, "Model::Add(Shape<LatLonDelta> const & shape)");
}

void Model::Add(const Shape<XYZMetered>&) {
  AddUnimplemented(eCoordType_XYZMetered, "Model::Add(Shape<XYZMetered> const & shape)");
}

void Model::SetAlphaValue(unsigned char alpha) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Lists handed out earlier by GetProjectedShapes hold their own attributes and keep the old
  // alpha.
  for (ProjectedShape& shape : m_projectedShapes) shape.attributes.SetAlpha(alpha);
}

bool Model::CheckForIncorrectVertexAssignment(eCoordType type) {
  std::lock_guard<std::mutex> lock(m_mutex);
  return AssignCoordType(type);
}

// The first kind given sticks. Once the model is eCoordType_LatLonAlt, asking for
// eCoordType_XYZMetered returns false and changes nothing.
bool Model::AssignCoordType(eCoordType type) {
  if (m_coordType == eCoordType_None) m_coordType = type;
  return m_coordType == type;
}

std::list<Model::ProjectedShape> Model::GetProjectedShapes() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_projectedShapes;
}

eCoordType Model::GetCoordType() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_coordType;
}

Kx::math::Point<3, double> Model::GetOrigin() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_origin;
}

}  // namespace openGLMap
}  // namespace Kx
