#pragma once
// Where the host puts an annotation, a graphic or a model. A place with a
// coordinate that is not finite, or with a latitude beyond a pole, lies on
// no map: the call that gave it is refused, and what it would have changed
// stays as it was. A longitude outside [-180, 180) wraps, as the camera's.
#include <string>

#include "foundation/Math/LatLonHeight.h"
#include "foundation/Math/Point.h"

class KxMapAnnotationParams;

// Why `call` refuses the place, naming the call and the value ("" when the
// place is on the earth).
std::string KxMapPlaceRefusal(const char* call, double latitude, double longitude, double height);
// The same for the place of annotation parameters; a 2D annotation has a
// rectangle of the screen instead, and no place.
std::string KxMapPlaceRefusal(const char* call, const KxMapAnnotationParams& params);
// The same for a place in the global grid (a model annotation's), where
// only a coordinate that is not finite is off the map.
std::string KxMapGlobalPlaceRefusal(const char* call, double x, double y, double z);

// The place as it is used: the longitude wrapped into [-180, 180).
Kx::math::LatLonHeight KxMapWrappedPlace(double latitude, double longitude, double height);
// x wrapped around the world, into [0, 2^25).
Kx::math::Point3<double> KxMapWrappedGlobalPlace(double x, double y, double z);
