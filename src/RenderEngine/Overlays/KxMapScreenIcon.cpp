/*
 * Converts the annotation's latitude, longitude and height to a global position once, at
 * construction; changing params later does not move globalPosition.
 */
#include "RenderEngine/Overlays/KxMapScreenIcon.h"

#include "foundation/Math/GlobalGrid.h"

KxMapScreenIcon::KxMapScreenIcon(const KxMapAnnotationParams& params, const std::shared_ptr<KxMapTexture>& texture)
    : params(params),
      globalPosition(Kx::math::latLonToGlobal(params.GetLatitudeDegrees(), params.GetLongitudeDegrees(),
                                              params.GetHeightMeters())),
      texture(texture) {}
