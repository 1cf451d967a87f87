#pragma once
// The geographic point under a touch.
#include "RenderEngine/IKxMapEngine.h"

class KxMapPickableLatLon : public IKxMapEngine::Pickable {
 public:
  // Degrees. The id widens with its sign: -1 reads back as -1 in 64 bits.
  KxMapPickableLatLon(double latitude, double longitude, int id)
      : Pickable(static_cast<unsigned long long>(static_cast<long long>(id))),
        m_latitude(latitude),
        m_longitude(longitude) {}

  double Latitude() const { return m_latitude; }
  double Longitude() const { return m_longitude; }

 private:
  double m_latitude;
  double m_longitude;
};
