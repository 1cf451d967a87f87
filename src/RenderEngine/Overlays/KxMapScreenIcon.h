#pragma once
// What a screen annotation is built from: the annotation parameters, the
// global position they give and the icon texture (may be empty). Its
// members are read directly.
#include <memory>

#include "RenderEngine/Config/KxMapAnnotationParams.h"
#include "foundation/Math/Point.h"

class KxMapTexture;

class KxMapScreenIcon {
 public:
  // The position is the params' latitude, longitude and height on the grid.
  KxMapScreenIcon(const KxMapAnnotationParams& params, const std::shared_ptr<KxMapTexture>& texture);

  KxMapAnnotationParams params;
  Kx::math::Point3<double> globalPosition;
  std::shared_ptr<KxMapTexture> texture;
};
