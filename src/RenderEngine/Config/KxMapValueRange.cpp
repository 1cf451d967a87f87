#include "RenderEngine/Config/KxMapValueRange.h"

#include <algorithm>
#include <cfloat>

KxMapValueRange KxMapValueRange::Any() { return KxMapValueRange(-DBL_MAX, DBL_MAX); }

KxMapValueRange KxMapValueRange::Of(KxMapEngineEnums::eParameterDouble parameter) {
  switch (parameter) {
    case KxMapEngineEnums::eParameterDouble_VehicleModelScale:
      return {0.0, 10000.0};
    case KxMapEngineEnums::eParameterDouble_AdiLatitude:
      return {-90.0, 90.0};
    case KxMapEngineEnums::eParameterDouble_AdiLongitude:
      return {-180.0, 180.0};
    // Offsets move the look-at point at most to the screen's edge.
    case KxMapEngineEnums::eParameterDouble_VerticalOffset:
    case KxMapEngineEnums::eParameterDouble_HorizontalOffset:
      return {-1.0, 1.0};
    // Levels finer or coarser than the eye distance asks for.
    case KxMapEngineEnums::eParameterDouble_LodBias:
      return {-8.0, 8.0};
    // From straight down to the horizon.
    case KxMapEngineEnums::eParameterDouble_Declination2D:
    case KxMapEngineEnums::eParameterDouble_Declination3D:
      return {-90.0, 0.0};
    case KxMapEngineEnums::eParameterDouble_AnnotationScale2D:
    case KxMapEngineEnums::eParameterDouble_AnnotationScale3D:
      return {0.0, 100.0};
    case KxMapEngineEnums::eParameterDouble_DangerConeAngle:
      return {0.0, 360.0};
    // Up to the length of the equator.
    case KxMapEngineEnums::eParameterDouble_DangerConeRadius:
      return {0.0, 40075017.0};
    // A factor of the eye distance; 0 would put the eye on the ground.
    case KxMapEngineEnums::eParameterDouble_EyeDistance:
      return {0.01, 100.0};
    case KxMapEngineEnums::eParameterDouble_OverlayAlpha:
      return {0.0, 1.0};
    default:
      return Any();
  }
}

double KxMapValueRange::Clamp(double value) const { return std::min(std::max(value, m_lower), m_upper); }
