#include "support/CameraManagerFixture.h"

#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapDefaultViewConf.h"
#include "RenderEngine/Engine/KxMapVehicle.h"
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

std::shared_ptr<KxMapVehicle> MakeVehicle(const Kx::math::DM5Position& position, double heading,
                                          std::optional<double> predictiveHeading, double speed) {
  auto vehicle = std::make_shared<KxMapVehicle>();
  vehicle->SetPosition(position);
  vehicle->SetHeading(heading);
  vehicle->SetPredictiveHeading(predictiveHeading);
  vehicle->SetSpeed(speed);
  return vehicle;
}

int SettleCamera(KxMapCameraManager& manager, float dt, int limit, const std::shared_ptr<KxMapVehicle>& vehicle) {
  int steps = 0;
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
    m_previous[i] = topic.GetLevel();
    topic.SetLevel(level);
  }
}

CameraTopicLevels::~CameraTopicLevels() {
  for (int i = 0; i < 3; ++i) Foundation::Topic(CameraTopics[i]).SetLevel(m_previous[i]);
}

}  // namespace Test
}  // namespace Kx
