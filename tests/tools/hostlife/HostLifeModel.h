#pragma once
// What a host has set on its engine, as the host itself keeps it: its pins,
// routes, vehicle, modes, documents and views, its fingers on the map and
// its last camera call. The driver's actions write it, the rules read what
// should be drawn and found from it, and a fresh engine is given the same
// state from it.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "HostAction.h"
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
    bool overview = false;  // made on the overview, else on the main view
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
    // The host frame of the last call that changed it (a refresh with the
    // same id at the same place changes nothing).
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
    bool SameGeometry(const Route& other) const {
      return from == other.from && to == other.to && turn == other.turn;
    }
  };
  struct Fix {
    double lat = 0.0, lon = 0.0;
    float heading = 0.0f;
    unsigned accuracy = 10;
    // A driving car's fix comes with the route points before and after
    // it, which give a predictive heading (and the speed's tilt).
    std::optional<std::pair<double, double>> before, after;
  };
  // The vehicle driving along the town route: metres from its start, m/s.
  struct Drive {
    double along = 0.0;
    double speed = 0.0;
  };
  // A call of the host that moves the camera or changes its mode: its
  // action and the host's clock when made.
  struct CameraCall {
    HostAction action;
    double at = 0.0;
  };
  // Test-only switches, each a fault of the host or of the driver that one
  // rule must find; the driver's own tests set them, nothing else does.
  struct Faults {
    bool fixNotSent = false;          // vehicle: fixes kept here never reach the engine
    bool pinNotMade = false;          // drawn: pins kept here never reach the engine
    unsigned pinCopies = 1;           // objects-bounded: each pin made this often
    double busyFrameSeconds = 0.0;    // frame-cpu: a frame computes this long first
    double heldFrameSeconds = 0.0;    // frame-wall: a frame waits this long for a lock
    bool leakOnceComplete = false;    // memory-bounded: a thread of the host's holds more
                                      // than the heap at the first complete picture
    unsigned glLeakOnceComplete = 0;  // gl-bounded: textures made each frame, never deleted
    bool modeNotSent = false;         // follow-lift: interaction modes kept here only
    bool lookNotSent = false;         // last-call: looks kept here only
    bool takeBackNotSent = false;     // last-call: a gesture taken back is left down
    bool takeBackFlings = false;      // taken-back: a gesture taken back is lifted moving
    double groundRaised = 0.0;        // ground: the ground measured this many metres higher
    double completeLate = 0.0;        // complete-soon: complete believed this many seconds late
    bool changeAfterComplete = false;  // complete-final: a pin hidden 100 frames after
    bool fetchAfterComplete = false;   // complete-requests: imagery switched on 10 frames after
    bool flingHalfSpeed = false;  // fling-agrees: the last delivery drags at half the speed
    bool freshWithoutAPin = false;     // fresh: the fresh engine is not given the last pin
    double tiltShifted = 0.0;          // tilt-bounds: the drawn tilt measured this many degrees steeper
    bool brokenLogLine = false;        // log-lines: a line of two lines logged once
    bool glFailureLogged = false;      // log-lines: a failed GL call logged once
    bool tiltNotSent = false;          // gesture-tilt: a tilting pair's moves kept here only
  };

  Pin* FindPin(unsigned long long id);
  // The pin goes from the live ones to the gone ones.
  void Remove(unsigned long long id, const std::string& how, uint64_t frame);
  // Gone pins are watched for a while, then forgotten.
  void ForgetGoneBefore(uint64_t frame);
  bool Following() const { return interaction == IKxMapEngine::eInteractionMode_FollowVehicle; }

  std::vector<Pin> pins;
  std::vector<GonePin> gone;
  std::vector<Route> routes;
  std::optional<std::pair<std::string, IKxMapEngine::eHighlightMethod>> highlight;
  std::map<std::string, unsigned> ahead;  // route name -> town route point ahead of the vehicle
  std::optional<Fix> vehicle;
  std::optional<Drive> drive;
  // Frames in which a car that stopped still reports its fix, as a GPS
  // does: its speed comes down to 0.
  int standingFixes = 0;
  IKxMapEngine::eInteractionMode interaction = IKxMapEngine::eInteractionMode_PanAndZoom;
  IKxMapEngine::eRenderingMode rendering = IKxMapEngine::eRenderingMode_3D;
  IKxMapEngine::eRasterEnable raster = IKxMapEngine::eRasterEnable_None;
  IKxMapEngine::eMultiTouchMode multiTouch = IKxMapEngine::eMultiTouchMode_Zoom;
  std::optional<double> tilt;                    // the 3-D tilt of every level, when the host set it
  std::vector<std::string> documents;            // merged, in order, by name
  const IKxMapEngine::View* overview = nullptr;  // the second view, while there is one
  std::string outage = "back";

  // The host's clock, seconds, and its frames.
  double clock = 0.0;
  uint64_t frame = 0;
  // Fingers on the main view: since when, and the last lift; when the last
  // gesture began.
  std::optional<double> touchingSince;
  std::optional<double> liftedAt;
  std::optional<double> gestureBegunAt;
  // While fingers on the main view tilt it (a pair whose multi-touch mode
  // tilts, one finger orbiting), the tilt each of their events asked since
  // the last frame, degrees; empty when none did. The camera rules judge
  // each frame by it (gesture-tilt).
  std::optional<std::vector<double>> fingerTilts;
  // The last gesture the system took back, when no camera call came while
  // its fingers were down: the fingers leave the camera where it stands.
  std::optional<double> takenBackAt;
  // The host's last call that moved the camera or changed its mode.
  std::optional<CameraCall> cameraCall;
  // The frame being played has no GL context (the host's surface lost).
  bool withoutContext = false;
  // The action being played: its number in the sequence and its line.
  std::string playing;
  // When a view's picture last had a reason to change besides the camera
  // and the pins' own places: a pin made, changed or taken away, a
  // document, a raster mode, a new context or view. By view, main first.
  double inputsChangedAt[2] = {0.0, 0.0};
  Faults faults;
};

}  // namespace Test
}  // namespace Kx
