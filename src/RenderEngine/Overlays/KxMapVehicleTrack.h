#pragma once
// What the host's fixes made of a vehicle: the last fix and the one before
// it, its heading, the predictive heading of a fix given with the route
// points around the vehicle, and the speed, the mean of the last samples of
// the way from one fix to the next over the frame time between them.
//
// Each view's vehicle keeps one; the engine keeps one more for the host,
// fed by the same calls and frames, which a view made later takes over, so
// that its vehicle stands where the host last put it and drives at the
// speed the other views' vehicles drive at.
#include <optional>

#include "RenderEngine/Overlays/KxMapMovingAverage.h"
#include "foundation/Math/LatLonHeight.h"

class KxMapVehicleTrack {
 public:
  // The speed is the mean of the last `speedSamples` samples.
  explicit KxMapVehicleTrack(unsigned speedSamples);

  // A position the grid can hold: every component finite and the latitude
  // on the globe. A fix elsewhere, or with a heading that is not finite, is
  // refused by the calls below (false, nothing changed).
  static bool OnGrid(const Kx::math::LatLonHeight& position);

  // A fix, sampling the speed from the fix before it over the frame time
  // since the last sample. The first fix samples none: there is no way from
  // a place the host gave.
  bool Fix(const Kx::math::LatLonHeight& position, float heading);
  // The same, plus a predictive heading from `from` toward `to`.
  bool Fix(const Kx::math::LatLonHeight& position, float heading, const Kx::math::LatLonHeight& to,
           const Kx::math::LatLonHeight& from);
  // Moves the vehicle without a fix: heading, speed and predictive heading
  // stay, and the next fix measures its way from here.
  void Place(const Kx::math::LatLonHeight& position);
  // A frame of dt seconds. The first frame the track sees counts none: it
  // shows the vehicle where it was put. No time, or time going back, counts
  // nothing.
  void AddFrameTime(float dt);

  // A copy that keeps the last `speedSamples` speed samples.
  KxMapVehicleTrack WithSamples(unsigned speedSamples) const;

  // Whether the host has given a fix.
  bool Fixed() const { return m_fixed; }
  const Kx::math::LatLonHeight& Position() const { return m_position; }
  float Heading() const { return m_heading; }
  // Empty unless the last fix came with the route points around it.
  std::optional<float> PredictiveHeading() const {
    return m_hasPredictiveHeading ? std::optional<float>(m_predictiveHeading) : std::nullopt;
  }
  // The predictive heading of the last fix that had one; 0 before.
  float LastPredictiveHeading() const { return m_predictiveHeading; }
  const Kx::math::LatLonHeight& PredictiveTo() const { return m_predictiveTo; }
  const Kx::math::LatLonHeight& PredictiveFrom() const { return m_predictiveFrom; }
  // km/h.
  float Speed() const { return m_speedAverage.Average(); }
  unsigned SpeedSamples() const { return m_speedAverage.Count(); }
  // Frame time counted since the last speed sample, seconds.
  float SampleTime() const { return m_sampleTime; }

 private:
  Kx::math::LatLonHeight m_position;
  float m_heading = 0;
  bool m_hasPredictiveHeading = false;
  float m_predictiveHeading = 0;
  Kx::math::LatLonHeight m_predictiveTo;
  Kx::math::LatLonHeight m_predictiveFrom;
  bool m_fixed = false;
  bool m_timing = false;  // a frame has been seen
  float m_sampleTime = 0;
  KxMapMovingAverage m_speedAverage;
};
