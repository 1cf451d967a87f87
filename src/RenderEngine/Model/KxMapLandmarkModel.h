#pragma once
// One 3D landmark building: a model anchored at a global-grid point (height
// in metres) with its landmark style and name.
#include <string>

#include "RenderEngine/Config/KxMapLandmarkParams.h"
#include "RenderEngine/Model/KxMapModel.h"
#include "foundation/Math/Point.h"

class KxMapLandmarkModel : public KxMapModel {
 public:
  KxMapLandmarkModel(const Kx::math::Point3<double>& position, const KxMapLandmarkParams& params,
                     const std::string& name);

  const Kx::math::Point3<double>& GetPosition() const { return m_position; }
  const KxMapLandmarkParams& GetParams() const { return m_params; }
  const std::string& GetName() const { return m_name; }

 private:
  Kx::math::Point3<double> m_position;
  KxMapLandmarkParams m_params;
  std::string m_name;
};
