#pragma once
// The vehicle's accuracy-ring animation: thin rings that pulse outward from
// the vehicle while the position fix is coarse, and converge on the new
// accuracy radius once it is accurate, one finished ring staying as the
// circle's outline. The animation advances only when its strips are asked
// for (while the vehicle is drawn), by the time of a monotonic clock.
//
// States, as the template ring describes them: off (an all-zero template,
// nothing spawns); coarse (rings born at radius 0 every coarse period, gone
// once past the target); accurate (rings from the previous radius to the
// target every accurate period, at most the configured number per call).
//
// Rendering thread only; no lock.
#include <functional>
#include <list>
#include <memory>
#include <optional>

#include "RenderEngine/Builders/KxMapVBO.h"
#include "RenderEngine/Overlays/KxMapVehicleGeometry.h"

class KxMapAccuracyRings {
 public:
  using RingVBO = KxMapVBO<KxMapVehicleGeometry::RingVertex>;
  // Seconds on a monotonic clock.
  using Clock = std::function<double()>;

  // Coarse rings live as long as they take to reach the target, so a huge
  // accuracy radius would keep every ring ever born; no ring is born while
  // this many live.
  static constexpr size_t kMaxLiveRings = 256;

  // One ring. Radii in global units; widths in units of 2^zoom (multiplied
  // out when a strip is built). Progress f runs from 0 at startRadius to 1 at
  // targetRadius, and the width follows it from startWidth to endWidth.
  struct RingState {
    float startRadius = 0;
    float targetRadius = 0;
    float startWidth = 0;
    float endWidth = 0;
    bool isCoarse = false;
    float currentRadius = 0;
    float currentWidth = 0;
    bool isShrinking = false;  // moves inward: the target was below its (re)start

    void renew(const RingState& other) { *this = other; }
    // A ring whose start is its target and that has not moved has arrived.
    float Progress() const;
  };

  // Read once from the configuration by the vehicle.
  struct Settings {
    float roundError;  // allowed chord error, global units; above 0
    double coarseStartWidth, coarseEndWidth, accurateStartWidth, accurateEndWidth;
    double coarseRadiusSpeed, accurateRadiusSpeed;  // metres per second
    double coarseRingPeriod, accurateRingPeriod;    // seconds; above 0
    unsigned maxAccurateRings;
  };

  KxMapAccuracyRings(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                     const Settings& settings);

  // Starts, re-aims or stops the animation; radius in metres, unitsPerMetre
  // the global units of a metre at the vehicle. (false, 0) stops it. Every
  // call makes the next GetRingVBO rebuild every strip.
  void SetAnimation(bool accurate, double radius, float unitsPerMetre);

  // Advances the animation by the clock's time since the previous call (none
  // on the first) and returns one strip per live ring. zoom sets the widths'
  // scale 2^zoom.
  const std::list<std::shared_ptr<RingVBO>>& GetRingVBO(float zoom, float unitsPerMetre);

  // Replaces the clock (tests set time by hand); the next call measures from
  // the new clock's reading.
  void SetClock(Clock clock);

  // Whether further draws leave the strips as they are: every accurate ring
  // has reached its radius, the later ones that only pass over it are gone,
  // and no more are due; or there are no rings and none are due. Coarse
  // rings pulse for as long as the fix is coarse, for ever: they count as
  // settled. False from a SetAnimation until a draw has built the strips.
  bool Settled() const;

  const std::list<std::shared_ptr<RingState>>& GetRings() const { return m_rings; }
  const RingState& GetTemplate() const { return m_ringTemplate; }
  float GetSpawnTimer() const { return m_ringSpawnTimer; }
  unsigned GetRetiredAccurateRings() const { return m_retiredAccurateRings; }

 private:
  RingState NewRing(float startRadius, bool coarse, float targetRadius) const;
  static void ReAim(RingState& ring, float endWidth, float targetRadius, bool coarse);
  // Sets the width from the progress f; the width at f = 1 is the end width
  // exactly, so an arrived ring is seen as finished.
  static void SetWidthAt(RingState& ring, float f);
  std::shared_ptr<RingVBO> Strip(const RingState& ring, float scale) const;
  void Rebuild(float scale, float coarseSpeed);
  void Advance(double dt, float scale, float coarseSpeed, float accurateSpeed);
  void Spawn(float dt, float scale, float coarseSpeed, float accurateSpeed);

  std::shared_ptr<Kx::Graphics::RenderInterface> m_renderInterface;
  Settings m_settings;
  Clock m_clock;
  std::list<std::shared_ptr<RingVBO>> m_ringVBOs;  // parallel to m_rings
  std::list<std::shared_ptr<RingState>> m_rings;
  std::optional<double> m_lastRingTime;  // the clock at the previous GetRingVBO
  float m_ringSpawnTimer = 0;            // seconds until the next ring is due
  RingState m_ringTemplate;
  unsigned m_retiredAccurateRings = 0;   // since the last SetAnimation
};
