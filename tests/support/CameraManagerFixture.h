#pragma once
// Camera managers over the built-in view document, as a canvas makes them,
// and vehicles in a chosen state for the manager's frame step.
#include <memory>
#include <optional>
#include <string>

#include "RenderEngine/Camera/KxMapCameraManager.h"
#include "foundation/LogLevel.h"
#include "foundation/Math/DM5Position.h"

class KxMapConf;
class KxMapVehicle;

namespace Kx {
namespace Test {

// The built-in view document with a host document merged over it.
std::shared_ptr<KxMapConf> MakeViewConf(const std::string& hostJson = "");

// A manager on a 1080 x 1920 screen at 400 dpi (unless told otherwise) with
// base tile size 256, stepped once with dt 0 as its canvas does.
std::unique_ptr<KxMapCameraManager> MakeCameraManager(const std::shared_ptr<KxMapConf>& conf,
                                                      std::optional<float> zoom = std::nullopt,
                                                      unsigned width = 1080, unsigned height = 1920,
                                                      float dpi = 400.0f);

// A vehicle whose getters report these values (the predictive heading as
// the grid heading, in [-90, 270)): made by fixes, smoothing switched off.
std::shared_ptr<KxMapVehicle> MakeVehicle(const Kx::math::DM5Position& position, double heading,
                                          std::optional<double> predictiveHeading, double speed);
// A new fix of a vehicle from MakeVehicle where it stands, in the same frame:
// the headings change, position and speed stay.
void SteerVehicle(KxMapVehicle& vehicle, double heading, std::optional<double> predictiveHeading);

// Steps dt at a time until the manager stops animating (at most `limit`
// steps); the number of steps taken.
int SettleCamera(KxMapCameraManager& manager, float dt = 0.5f, int limit = 100,
                 const std::shared_ptr<KxMapVehicle>& vehicle = nullptr);

// Sets the camera manager's three log topics to a level while it lives.
class CameraTopicLevels {
 public:
  explicit CameraTopicLevels(Foundation::LogLevel level);
  ~CameraTopicLevels();
  CameraTopicLevels(const CameraTopicLevels&) = delete;
  CameraTopicLevels& operator=(const CameraTopicLevels&) = delete;

 private:
  Foundation::LogLevel m_previous[3];
};

}  // namespace Test
}  // namespace Kx
