/*
 * Reads the host's picture once on construction, then looks up colours in it by metres from the
 * town's centre. Each lookup projects through the host's current camera, so the host must outlive
 * this object and its view must stay as it was when the picture was read.
 */
#include "TownPicture.h"

#include <gtest/gtest.h>

#include <cmath>

#include "foundation/Math/LatLonHeight.h"
#include "support/TownFolder.h"

namespace Kx {
namespace Test {

TownPicture::TownPicture(Tools::SceneHost& host) : m_host(host) {
  std::string error;
  EXPECT_TRUE(Tools::LoadTownManifest(Tools::TownFolder(), &m_town, &error)) << error;
  m_image = host.Read();
}

std::optional<std::array<uint8_t, 3>> TownPicture::At(double east, double north) const {
  // A degree of latitude is taken as 111320 m, so 150 m north adds about 0.00135 degrees; a degree
  // of longitude shrinks with the cosine of the latitude.
  const double lat = m_town.centre.lat + north / 111320.0;
  const double lon = m_town.centre.lon + east / (111320.0 * std::cos(m_town.centre.lat * M_PI / 180.0));
  const auto pixel = m_host.Engine().WorldToViewport(m_host.View(), Kx::math::LatLonHeight(lat, lon, 0));
  if (!pixel || (*pixel)[0] < 0 || (*pixel)[1] < 0 || (*pixel)[0] >= m_image.width || (*pixel)[1] >= m_image.height)
    return std::nullopt;
  // Viewport y grows upwards but image rows grow downwards: at height 240, y 10.7 reads row 229.
  const uint8_t* p = m_image.At(uint32_t((*pixel)[0]), m_image.height - 1 - uint32_t((*pixel)[1]));
  return std::array<uint8_t, 3>{p[0], p[1], p[2]};
}

std::string TownViewWithoutIncidents(const TempDir& dir) {
  return dir.WriteFile("town-roads.json", R"({
  "view": {"default_zoom": 0.0,
           "defaults": {"show_sky": false, "show_2d_annotations": true, "show_3d_annotations": true,
                        "disable_vehicle_smoothing": true, "show_traffic_incidents": false}},
  "vehicle": {"range_rings": {"enabled": true, "color1": "#00000000", "color2": "#00000000"}},
  "cull": {"culls_per_second": 100000, "adds_per_second": 100000}
})");
}

}  // namespace Test
}  // namespace Kx
