#pragma once
// The fresh rule: a fresh engine given the driven one's final state (its
// raster mode and views, documents, rendering mode and tilt, routes with
// their highlight and points ahead, the vehicle, the pins with what the
// host hid or switched off, the camera) draws, once complete, the picture
// the driven one drew at complete.
#include <string>

#include "HostLifeModel.h"
#include "HostLifePicture.h"
#include "render/RenderScene.h"
#include "support/TownManifest.h"

namespace Kx {
namespace Test {

class HostLifeRunner;

class HostLifeFresh {
 public:
  // The camera a fresh engine is given.
  struct Camera {
    double lat = 0.0, lon = 0.0;
    float heading = 0.0f, zoom = 0.0f;
    IKxMapEngine::EngineState state;
  };
  // As the driven engine's main view stands now.
  static Camera CameraOf(Tools::SceneHost& host);
  // "lat, lon, height m, heading h, tilt t, zoom z" of a view's state.
  static std::string Text(const IKxMapEngine::EngineState& state);

  HostLifeFresh(HostLifeRunner& runner, const Tools::TownManifest& town);
  // Fails "fresh" when the fresh engine's picture differs from `expected`.
  void Check(const HostLifeModel& given, const Camera& camera, const HostLifePicture& expected);

 private:
  HostLifeRunner& m_runner;
  const Tools::TownManifest& m_town;
};

}  // namespace Test
}  // namespace Kx
