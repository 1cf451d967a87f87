/*
 * Sets up cameras and vehicles in a known state without a canvas. MakeViewConf supplies the
 * configuration for both. A vehicle gets its speed from two fixes a second of frames apart and its
 * headings from FixAt, which SteerVehicle uses again to turn it later. SettleCamera then runs the
 * manager's frames until its animation is over.
 */
#include "support/CameraManagerFixture.h"

#include <cmath>

#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapDefaultViewConf.h"
#include "RenderEngine/Overlays/KxMapVehicle.h"
#include "foundation/Math/GlobalGrid.h"
#include "support/StyleParamsTestUtil.h"

namespace Kx {
namespace Test {

std::shared_ptr<KxMapConf> MakeViewConf(const std::string& hostJson) {
  auto conf = std::make_shared<KxMapConf>(configs_default_view_json);
  if (!hostJson.empty()) MergeJson(*conf, hostJson);
  return conf;
}

std::unique_ptr<KxMapCameraManager> MakeCameraManager(const std::shared_ptr<KxMapConf>& conf,
                                                      std::optional<float> zoom, unsigned width, unsigned height,
                                                      float dpi) {
  auto manager = std::make_unique<KxMapCameraManager>(conf, width, height, dpi, 256, zoom);
  manager->Update(0.0f, nullptr);
  return manager;
}

namespace {

// A fix at the grid point with these headings, then the point itself, which
// the fix's round trip through latitude and longitude would blur.
void FixAt(KxMapVehicle& vehicle, const Kx::math::DM5Position& position, double heading,
           std::optional<double> predictiveHeading) {
  using Kx::math::LatLonHeight;
  // The conversion returns longitude first, whereas LatLonHeight takes latitude first, hence the
  // swapped indices.
  const Kx::math::Point3<double> g = Kx::math::globalToLatLon(position.Raw());
  const LatLonHeight here(g[1], g[0], g[2]);
  if (predictiveHeading) {
    // A point 1000 units ahead along the predictive heading.
    const double a = *predictiveHeading * Kx::math::grid::DegToRad;
    // Heading 0 points along +y and 90 along +x: at 90 the sine is 1 and the cosine 0, so the
    // point lies 1000 units along x.
    const Kx::math::Point3<double> ahead =
        Kx::math::globalToLatLon(position.Raw() + Kx::math::Vec<3, double>(std::sin(a), std::cos(a), 0.0) * 1000.0);
    vehicle.SetPosition(here, static_cast<float>(heading), LatLonHeight(ahead[1], ahead[0], 0.0), here);
  } else {
    vehicle.SetPosition(here, static_cast<float>(heading));
  }
  vehicle.SetPosition(position);
}

}  // namespace

std::shared_ptr<KxMapVehicle> MakeVehicle(const Kx::math::DM5Position& position, double heading,
                                          std::optional<double> predictiveHeading, double speed) {
  // Smoothing off and one speed slot: the getters return the last fix and
  // its one sample.
  auto conf = MakeViewConf();
  conf->SetParam<bool>("view.defaults.disable_vehicle_smoothing", true);
  conf->SetParam<double>("vehicle.speed_average_samples", 1);
  auto vehicle = std::make_shared<KxMapVehicle>(std::shared_ptr<Graphics::RenderInterface>(), conf, nullptr);
  // A first fix speed / 3.6 metres south, one second of frames before.
  const double degreesPerMetre = 180.0 / (M_PI * 6371010.0);
  const Kx::math::Point3<double> g = Kx::math::globalToLatLon(position.Raw());
  // At speed 36 the first fix lies 36 / 3.6 = 10 metres south, about 0.00009 degrees of latitude.
  // The second fix follows after one second, which makes 10 metres per second, or 36 km/h again.
  vehicle->SetPosition(Kx::math::LatLonHeight(g[1] - speed / 3.6 * degreesPerMetre, g[0], g[2]),
                       static_cast<float>(heading));
  vehicle->Update(0.0f);  // the first Update only snaps
  vehicle->Update(1.0f);
  FixAt(*vehicle, position, heading, predictiveHeading);
  return vehicle;
}

void SteerVehicle(KxMapVehicle& vehicle, double heading, std::optional<double> predictiveHeading) {
  // Read before the new fix, because FixAt first sets a position by latitude and longitude and
  // needs the exact grid point to put back. No Update follows, so no time passes between the
  // fixes.
  const Kx::math::DM5Position position = vehicle.GetPositionDM5();
  FixAt(vehicle, position, heading, predictiveHeading);
}

int SettleCamera(KxMapCameraManager& manager, float dt, int limit, const std::shared_ptr<KxMapVehicle>& vehicle) {
  int steps = 0;
  // Steps at least once, even with a limit of 0, since an animation may only show after an Update.
  // A result equal to the limit can mean that the camera is still moving.
  do {
    manager.Update(dt, vehicle);
    ++steps;
  } while (manager.IsAnimating() && steps < limit);
  return steps;
}

namespace {
const char* const CameraTopics[3] = {"KxMapCamera", "TouchEvent", "CameraWrap"};
}

CameraTopicLevels::CameraTopicLevels(Foundation::LogLevel level) {
  for (int i = 0; i < 3; ++i) {
    Foundation::Topic topic(CameraTopics[i]);
    // The old level is read before the new one is set; the destructor puts each topic back to its
    // own level, found again by name.
    m_previous[i] = topic.GetLevel();
    topic.SetLevel(level);
  }
}

CameraTopicLevels::~CameraTopicLevels() {
  for (int i = 0; i < 3; ++i) Foundation::Topic(CameraTopics[i]).SetLevel(m_previous[i]);
}

}  // namespace Test
}  // namespace Kx
