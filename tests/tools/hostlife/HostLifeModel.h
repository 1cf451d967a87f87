#pragma once
// What a host has set on its engine, as the host itself keeps it: its pins,
// routes, vehicle, modes, documents and views. The driver's actions write
// it, the rules read what should be drawn and found from it, and a fresh
// engine is given the same state from it.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "RenderEngine/IKxMapEngine.h"

namespace Kx {
namespace Test {

class HostLifeModel {
 public:
  // Kinds of pin: a point of interest, an incident icon shown whatever it
  // covers, and a member of the test group, which groups with the members
  // it overlaps.
  struct Pin {
    unsigned long long id = 0;
    double lat = 0.0, lon = 0.0;
    unsigned size = 32;
    std::string style;  // "poi", "accident" or "group"
    const IKxMapEngine::Annotation* handle = nullptr;
    std::shared_ptr<const IKxMapEngine::Pickable> pickable;
    bool hidden = false;
    bool disabled = false;
    // Moved by (dx, dy) pixels in each of the next `moveFrames` frames.
    int moveFrames = 0;
    float dx = 0.0f, dy = 0.0f;
    // The host frame of the last call that changed it.
    uint64_t changedIn = 0;
  };
  // A pin the host removed, or whose layer it cleared: no tap finds it once
  // the call has run, in the frames after `goneIn`.
  struct GonePin {
    unsigned long long id = 0;
    std::shared_ptr<const IKxMapEngine::Pickable> pickable;
    double lat = 0.0, lon = 0.0;
    unsigned size = 32;
    std::string how;
    uint64_t goneIn = 0;
  };
  // A route committed to the store: the town route's points [from, to],
  // turning into its second segment at `turn`.
  struct Route {
    std::string name;
    unsigned from = 0, to = 0, turn = 0;
  };
  struct Fix {
    double lat = 0.0, lon = 0.0;
    float heading = 0.0f;
    unsigned accuracy = 10;
  };
  // The vehicle driving along the town route: metres from its start, m/s.
  struct Drive {
    double along = 0.0;
    double speed = 0.0;
  };

  Pin* FindPin(unsigned long long id);
  // The pin goes from the live ones to the gone ones.
  void Remove(unsigned long long id, const std::string& how, uint64_t frame);
  // Gone pins are watched for a while, then forgotten.
  void ForgetGoneBefore(uint64_t frame);

  std::vector<Pin> pins;
  std::vector<GonePin> gone;
  std::vector<Route> routes;
  std::optional<std::pair<std::string, IKxMapEngine::eHighlightMethod>> highlight;
  std::map<std::string, unsigned> ahead;  // route name -> town route point ahead of the vehicle
  std::optional<Fix> vehicle;
  std::optional<Drive> drive;
  IKxMapEngine::eInteractionMode interaction = IKxMapEngine::eInteractionMode_PanAndZoom;
  IKxMapEngine::eRenderingMode rendering = IKxMapEngine::eRenderingMode_3D;
  IKxMapEngine::eRasterEnable raster = IKxMapEngine::eRasterEnable_None;
  std::optional<double> tilt;                    // eParameterDouble_Declination3D, when the host set it
  std::vector<std::string> documents;            // merged, in order, by name
  const IKxMapEngine::View* overview = nullptr;  // the second view, while there is one
  std::string outage = "back";

  // The host's clock, seconds, and its frames.
  double clock = 0.0;
  uint64_t frame = 0;
  // Fingers on the main view.
  bool touching = false;
  // The last lift, and the last call since that moved the camera or changed
  // its mode, in host seconds.
  std::optional<double> liftedAt;
  double cameraCallAt = -1.0;
  std::string lastCall;  // the action of that call
  // The action being played: its number in the sequence and its line.
  std::string playing;
};

}  // namespace Test
}  // namespace Kx
