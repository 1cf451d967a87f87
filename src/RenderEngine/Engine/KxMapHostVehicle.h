#pragma once
// The host's vehicle as its calls left it: what its fixes made of it (the
// last fix, its heading, the route points around it, the speed), the
// accuracy of the last fix off the poles, the range radii and the accuracy
// animation. The engine keeps one, changed by the vehicle calls when they
// are queued on the views and timed by the frames that run them, and gives
// it to every view made later: each view's vehicle is where the host last
// put it, however late the view came.
#include <cstdint>
#include <optional>

#include "RenderEngine/Overlays/KxMapVehicleTrack.h"
#include "foundation/Math/LatLonHeight.h"

class KxMapHostVehicle {
 public:
  struct Accuracy {
    uint32_t metres;
    double latitude;  // of the fix that gave it
  };
  struct RangeRadius {
    double inner, outer;  // metres
  };
  struct AccuracyAnimation {
    bool on;
    double radius;  // metres
  };

  KxMapHostVehicle();

  // The vehicle calls, as the views take them. A fix the vehicles refuse
  // changes nothing.
  void Fix(const Kx::math::LatLonHeight& position, float heading, uint32_t accuracy);
  // With the route points ahead of and behind the car.
  void Fix(const Kx::math::LatLonHeight& position, float heading, uint32_t accuracy,
           const Kx::math::LatLonHeight& ahead, const Kx::math::LatLonHeight& behind);
  void SetRangeRadius(double inner, double outer) { m_rangeRadius = RangeRadius{inner, outer}; }
  void SetAccuracyAnimation(bool on, double radius) { m_accuracyAnimation = AccuracyAnimation{on, radius}; }
  // A frame of dt seconds, after the calls it runs.
  void AddFrameTime(float dt) { m_track.AddFrameTime(dt); }

  const KxMapVehicleTrack& Track() const { return m_track; }
  const std::optional<Accuracy>& LastAccuracy() const { return m_accuracy; }
  const std::optional<RangeRadius>& Range() const { return m_rangeRadius; }
  const std::optional<AccuracyAnimation>& Animation() const { return m_accuracyAnimation; }

 private:
  void TakeAccuracy(const Kx::math::LatLonHeight& position, uint32_t accuracy);

  KxMapVehicleTrack m_track;
  std::optional<Accuracy> m_accuracy;
  std::optional<RangeRadius> m_rangeRadius;
  std::optional<AccuracyAnimation> m_accuracyAnimation;
};
