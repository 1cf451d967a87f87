/*
 * Checks the places a host gives and brings accepted ones into range. The refusal functions test
 * one coordinate at a time and return the text for the first that fails, or an empty string. The
 * wrapping functions do no checks of their own, so a caller asks for the refusal first and wraps
 * afterwards.
 */
#include "RenderEngine/Overlays/KxMapAnnotationPlace.h"

#include <cmath>
#include <sstream>

#include "RenderEngine/Config/KxMapAnnotationParams.h"
#include "foundation/Math/GlobalGrid.h"

namespace {

std::string Refusal(const char* call, const char* what, double value, const char* why) {
  std::ostringstream text;
  // 17 digits tell any two doubles apart: the first value above 90 prints as 90.000000000000014,
  // where the default 6 digits would print 90 and make the message puzzling.
  text.precision(17);
  text << call << ": " << what << " " << value << " " << why << "; refused";
  return text.str();
}

}  // namespace

std::string KxMapPlaceRefusal(const char* call, double latitude, double longitude, double height) {
  if (!std::isfinite(latitude)) return Refusal(call, "latitude", latitude, "is not a number of degrees");
  // The poles themselves pass: 90 and -90 are accepted. NaN and infinity were answered above with
  // their own message.
  if (!(std::fabs(latitude) <= 90.0)) return Refusal(call, "latitude", latitude, "lies beyond a pole");
  if (!std::isfinite(longitude)) return Refusal(call, "longitude", longitude, "is not a number of degrees");
  if (!std::isfinite(height)) return Refusal(call, "height", height, "is not a number of metres");
  return std::string();
}

std::string KxMapPlaceRefusal(const char* call, const KxMapAnnotationParams& params) {
  if (params.GetAnnotationType() == eKxMapAnnotationType_2D) return std::string();
  return KxMapPlaceRefusal(call, params.GetLatitudeDegrees(), params.GetLongitudeDegrees(), params.GetHeightMeters());
}

std::string KxMapGlobalPlaceRefusal(const char* call, double x, double y, double z) {
  if (!std::isfinite(x)) return Refusal(call, "x", x, "is not a number");
  if (!std::isfinite(y)) return Refusal(call, "y", y, "is not a number");
  if (!std::isfinite(z)) return Refusal(call, "z", z, "is not a number");
  return std::string();
}

Kx::math::LatLonHeight KxMapWrappedPlace(double latitude, double longitude, double height) {
  Kx::math::LatLonHeight place(latitude, longitude, height);
  place.Wrap();
  return place;
}

Kx::math::Point3<double> KxMapWrappedGlobalPlace(double x, double y, double z) {
  return Kx::math::globalWrapPoint(Kx::math::Point3<double>(x, y, z));
}
