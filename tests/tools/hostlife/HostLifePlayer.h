#pragma once
// Plays a host's actions on a scene's engine and keeps what they set in the
// host's model. Actions that span frames (a touch gesture, a pause, a lost
// context) run them through the frame function they are given, so the
// rules are checked in each; what moves every frame (pins moved by the
// host, a vehicle driving) moves in Step, before each frame. Fingers put
// down by "finger-down" stay down across the actions after it, the host's
// calls and modes made under them, until "finger-up" lifts them or
// "finger-cancel" has the system take the gesture back.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "HostAction.h"
#include "HostLifeModel.h"
#include "HostLifeFaultyHost.h"
#include "HostLifePins.h"
#include "HostLifeRoutes.h"
#include "HostLifeTouch.h"
#include "render/RenderScene.h"
#include "support/TownManifest.h"

namespace Kx {
namespace Test {

class HostLifePlayer {
 public:
  using FrameFunction = std::function<void(float dt)>;

  HostLifePlayer(Tools::SceneHost& host, HostLifeModel& model, const Tools::TownManifest& town, FrameFunction frame);
  ~HostLifePlayer();

  // Plays one action; false, with the reason, for one it does not know or
  // cannot play (a pin id that is not there plays as nothing, as a host's
  // stale call does).
  bool Play(const HostAction& action, std::string& error);
  // Before each frame of dt seconds: pins the host moves and the vehicle
  // that drives take their next place.
  void Step(float dt);
  // Fingers still down are lifted, held still first.
  void LiftFingers();
  // A driving car stops where it is, and reports it standing.
  void Stop();

  // The main view's size: the left half of the target while an overview
  // shows beside it.
  unsigned Width() const;
  unsigned Height() const;

  // "none", "aerial", "terrain-aerial" or "terrain-road", as a raster
  // action names the mode.
  static std::string RasterName(IKxMapEngine::eRasterEnable mode);
  // The view documents a host merges, by name, and their text.
  static const std::vector<std::string>& DocumentNames();
  static std::string DocumentText(const std::string& name);
  // A fix of the vehicle, kept in the model.
  void Fix(const HostLifeModel::Fix& fix);
  HostLifePins& Pins() { return m_pins; }
  HostLifeRoutes& Routes() { return m_routes; }

 private:
  void Touch(const HostAction& action);
  // The main view's touch calls, which note in the model the tilt the
  // fingers ask (HostLifeModel::fingerTilts).
  HostLifeTouch::Sink TouchSink();
  // The tilt a one-finger or a pair's event asks of the view, as the engine
  // takes the fingers in the host's modes; the pair's true when it tilts.
  void OneFingerTilt(HostLifeTouch::Event event, float y);
  bool PairTilt(HostLifeTouch::Event event, float middleY);
  void NoteTilt(double degrees);
  // Whether fingers down tilt the view in the host's modes.
  bool TiltHeld() const;
  // Ends a gesture: the multi-touch mode the driver keeps, zoom, again.
  void GestureEnded();
  bool PlayCamera(const HostAction& action, std::string& error);
  // A call that moves the camera or changes its mode, noted in the model.
  void Called(const HostAction& action);
  void AddView();
  void DeleteView();
  // The point `metres` along the town route, with the heading there.
  HostLifeModel::Fix AlongRoute(double metres) const;
  double RouteLength() const;

  Tools::SceneHost& m_host;
  HostLifeModel& m_model;
  const Tools::TownManifest& m_town;
  FrameFunction m_frame;
  HostLifePins m_pins;
  HostLifeRoutes m_routes;
  HostLifeFaultyHost m_faults;
  // The gesture whose fingers are down.
  std::unique_ptr<HostLifeTouch> m_touch;
  // The main view's fingers as the engine takes them: one finger down and
  // measuring from `y`, a pair measuring from its middle's `pairY`.
  struct Fingers {
    bool down = false, anchored = false, pair = false;
    float y = 0.0f, pairY = 0.0f;
  } m_fingers;
};

}  // namespace Test
}  // namespace Kx
