/*
 * Animates rings that grow or shrink towards a target radius and hands out a strip for each.
 * SetAnimation picks the target and the kind of ring; GetRingVBO, called per frame, moves the
 * rings by the time since its last call, retires finished ones and starts new ones from a
 * template. Coarse rings vanish past the target, while accurate ones stop at it and one stays as
 * the outline. m_rings and m_ringVBOs run in parallel and must change together; a difference in
 * length makes the next GetRingVBO rebuild the strips.
 */
#include "RenderEngine/Overlays/KxMapAccuracyRings.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

double SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// Works in both directions because the signs cancel: from 100 towards 20, a ring at 80 gives -20 /
// -80 = 0.25. A value outside 0 to 1 means the ring is behind its start or past its target.
float KxMapAccuracyRings::RingState::Progress() const {
  const float moved = currentRadius - startRadius;
  const float span = targetRadius - startRadius;
  // 0 / 0 would make a NaN width that never finishes.
  if (span == 0 && moved == 0) return 1.0f;
  return moved / span;
}

KxMapAccuracyRings::KxMapAccuracyRings(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                                       const Settings& settings)
    : m_renderInterface(renderInterface), m_settings(settings), m_clock(SteadySeconds) {}

void KxMapAccuracyRings::SetClock(Clock clock) {
  m_clock = clock ? std::move(clock) : Clock(SteadySeconds);
  // Readings of two clocks cannot be compared, so the next frame starts afresh with no time
  // elapsed.
  m_lastRingTime.reset();
}

bool KxMapAccuracyRings::Settled() const {
  if (m_ringTemplate.isCoarse) return true;
  if (m_ringVBOs.size() != m_rings.size() || m_rings.size() > 1) return false;
  for (const auto& ring : m_rings) {
    if (ring->currentRadius != ring->targetRadius || ring->currentWidth != ring->endWidth) return false;
  }
  // As Spawn decides.
  return m_ringTemplate.startRadius == m_ringTemplate.targetRadius ||
         m_rings.size() + m_retiredAccurateRings >= m_settings.maxAccurateRings;
}

KxMapAccuracyRings::RingState KxMapAccuracyRings::NewRing(float startRadius, bool coarse, float targetRadius) const {
  RingState ring;
  ring.startRadius = ring.currentRadius = startRadius;
  ring.startWidth = ring.currentWidth =
      static_cast<float>(coarse ? m_settings.coarseStartWidth : m_settings.accurateStartWidth);
  ring.endWidth = static_cast<float>(coarse ? m_settings.coarseEndWidth : m_settings.accurateEndWidth);
  ring.targetRadius = targetRadius;
  ring.isShrinking = targetRadius < startRadius;
  ring.isCoarse = coarse;
  return ring;
}

// Restarting from the present radius and width avoids a visible jump; progress counts from 0
// again.
void KxMapAccuracyRings::ReAim(RingState& ring, float endWidth, float targetRadius, bool coarse) {
  ring.startRadius = ring.currentRadius;
  ring.startWidth = ring.currentWidth;
  ring.endWidth = endWidth;
  ring.targetRadius = targetRadius;
  ring.isShrinking = targetRadius < ring.currentRadius;
  ring.isCoarse = coarse;
}

void KxMapAccuracyRings::SetWidthAt(RingState& ring, float f) {
  // The exact end width at f == 1 matters: rounding in the interpolation could miss it, and
  // Settled and Advance compare widths with ==.
  ring.currentWidth = f == 1.0f ? ring.endWidth : ring.startWidth + (ring.endWidth - ring.startWidth) * f;
}

void KxMapAccuracyRings::SetAnimation(bool accurate, double radius, float unitsPerMetre) {
  m_retiredAccurateRings = 0;
  // With no strips but at least one ring, the next GetRingVBO sees unequal counts and rebuilds.
  m_ringVBOs.clear();
  if (radius == 0 && !accurate) {
    m_rings.clear();
    m_ringTemplate = RingState();
    return;
  }
  const double target = radius * unitsPerMetre;
  const float R = static_cast<float>(target);
  auto start = [this](const RingState& ring) {
    m_rings.push_back(std::make_shared<RingState>(ring));
    m_ringTemplate.renew(ring);
  };

  if (m_rings.empty()) {
    start(NewRing(0.0f, !accurate, R));
  } else if (!m_ringTemplate.isCoarse) {
    if (!accurate) {
      m_rings.clear();
      start(NewRing(0.0f, true, R));
    } else {
      // The first ring turns from where it is; the others go.
      m_rings.resize(1);
      RingState& first = *m_rings.front();
      ReAim(first, static_cast<float>(m_settings.accurateEndWidth), R, false);
      m_ringTemplate.renew(first);
    }
  } else if (!accurate) {
    m_ringTemplate = NewRing(0.0f, true, R);
    const float coarseEnd = static_cast<float>(m_settings.coarseEndWidth);
    for (auto it = m_rings.begin(); it != m_rings.end();) {
      // For a target of 50, a ring at 30 carries on towards the new target, while one at 60 is
      // already past it and is dropped.
      if (static_cast<double>((*it)->currentRadius) < target) {
        ReAim(**it, coarseEnd, R, true);
        ++it;
      } else {
        it = m_rings.erase(it);
      }
    }
    if (m_rings.empty()) m_rings.push_back(std::make_shared<RingState>(m_ringTemplate));
  } else {
    // From coarse to accurate: converge from the coarse target.
    const float coarseTarget = m_ringTemplate.targetRadius;
    m_rings.clear();
    start(NewRing(coarseTarget, false, R));
  }
}

std::shared_ptr<KxMapAccuracyRings::RingVBO> KxMapAccuracyRings::Strip(const RingState& ring, float scale) const {
  const int n = KxMapVehicleGeometry::SegmentCount(ring.currentRadius, m_settings.roundError);
  return std::make_shared<RingVBO>(m_renderInterface,
                                   KxMapVehicleGeometry::BuildRingStrip(ring.currentRadius, scale * ring.currentWidth, n));
}

const std::list<std::shared_ptr<KxMapAccuracyRings::RingVBO>>& KxMapAccuracyRings::GetRingVBO(float zoom,
                                                                                            float unitsPerMetre) {
  const double now = m_clock();
  if (!m_lastRingTime) m_lastRingTime = now;
  // The first call gives 0, and a clock that runs backwards is held at 0 rather than reversing the
  // rings.
  const double dt = std::max(0.0, now - *m_lastRingTime);
  m_lastRingTime = now;

  const float coarseSpeed = static_cast<float>(unitsPerMetre * m_settings.coarseRadiusSpeed);
  const float accurateSpeed = static_cast<float>(unitsPerMetre * m_settings.accurateRadiusSpeed);
  const float scale = std::exp2(zoom);
  // A rebuild frame shows the rings where they stand; the time since the last frame is not added
  // to their radii.
  if (m_ringVBOs.size() != m_rings.size()) {
    Rebuild(scale, coarseSpeed);
    return m_ringVBOs;
  }
  Advance(dt, scale, coarseSpeed, accurateSpeed);
  Spawn(static_cast<float>(dt), scale, coarseSpeed, accurateSpeed);
  return m_ringVBOs;
}

void KxMapAccuracyRings::Rebuild(float scale, float coarseSpeed) {
  m_ringVBOs.clear();
  for (const auto& ring : m_rings) m_ringVBOs.push_back(Strip(*ring, scale));
  if (m_rings.empty()) return;
  // With a period of 3 s, a speed of 10 and a radius of 12, the last coarse ring counts as 1.2 s
  // old and the next is due in 1.8 s.
  const RingState& last = *m_rings.back();
  // The next coarse ring is due as if the last one had started from radius 0.
  m_ringSpawnTimer = last.isCoarse ? static_cast<float>(m_settings.coarseRingPeriod) - last.currentRadius / coarseSpeed
                                   : static_cast<float>(m_settings.accurateRingPeriod);
}

void KxMapAccuracyRings::Advance(double dt, float scale, float coarseSpeed, float accurateSpeed) {
  bool keptFinished = false;
  auto vbo = m_ringVBOs.begin();
  for (auto it = m_rings.begin(); it != m_rings.end();) {
    RingState& ring = **it;
    // Exact comparison works because a ring that overshoots is given the target radius and end
    // width themselves further down.
    if (!ring.isCoarse && ring.currentRadius == ring.targetRadius && ring.currentWidth == ring.endWidth) {
      // The first finished ring stays as the circle's outline, strip and all.
      if (!keptFinished) {
        keptFinished = true;
        ++it;
        ++vbo;
      } else {
        it = m_rings.erase(it);
        vbo = m_ringVBOs.erase(vbo);
        // Still counts towards maxAccurateRings in Spawn; otherwise each retired ring would make
        // room for another.
        ++m_retiredAccurateRings;
      }
      continue;
    }
    const float speed = (ring.isCoarse ? coarseSpeed : accurateSpeed) * (ring.isShrinking ? -1.0f : 1.0f);
    ring.currentRadius = static_cast<float>(ring.currentRadius + dt * speed);
    float f = ring.Progress();
    // Shrinking from 100 to 20, a step that lands on 18 gives f = 82 / 80 = 1.025, so the ring is
    // put at 20 exactly. A coarse ring is left past its target and removed below.
    if (!ring.isCoarse && f > 1) {
      ring.currentRadius = ring.targetRadius;
      f = 1;
    }
    SetWidthAt(ring, f);
    // Past either end (or not a number, from a speed that is none): gone.
    if (!(f >= 0 && f <= 1)) {
      it = m_rings.erase(it);
      vbo = m_ringVBOs.erase(vbo);
      continue;
    }
    *vbo = Strip(ring, scale);
    ++it;
    ++vbo;
  }
}

void KxMapAccuracyRings::Spawn(float dt, float scale, float coarseSpeed, float accurateSpeed) {
  m_ringSpawnTimer -= dt;
  if (m_ringSpawnTimer > 0) return;
  const bool coarse = m_ringTemplate.isCoarse;
  const float period = static_cast<float>(coarse ? m_settings.coarseRingPeriod : m_settings.accurateRingPeriod);
  // However many periods were missed, the timer lands in (0, period] and at
  // most one ring is born; a timer that is not a number restarts.
  m_ringSpawnTimer = std::isfinite(m_ringSpawnTimer) ? period - std::fmod(-m_ringSpawnTimer, period) : period;
  if (m_ringTemplate.startRadius == m_ringTemplate.targetRadius || m_rings.size() >= kMaxLiveRings) return;

  // With a period of 2 s and a timer of -4.5 s, fmod leaves 0.5, the timer becomes 1.5 and the
  // ring is 0.5 s old, so it starts as far along as if born on time.
  const float elapsed = period - m_ringSpawnTimer;  // the new ring's age
  RingState ring = m_ringTemplate;
  if (coarse) {
    ring.currentRadius += elapsed * coarseSpeed;
    const float f = ring.Progress();
    SetWidthAt(ring, f);
    if (!(f >= 0 && f <= 1)) return;
    m_ringVBOs.push_back(Strip(ring, scale));
    m_rings.push_back(std::make_shared<RingState>(ring));
    return;
  }
  if (m_rings.size() + m_retiredAccurateRings >= m_settings.maxAccurateRings) return;
  ring.currentRadius += elapsed * (ring.isShrinking ? -accurateSpeed : accurateSpeed);
  float f = ring.Progress();
  if (f > 1) {
    ring.currentRadius = ring.targetRadius;
    f = 1;
  }
  SetWidthAt(ring, f);
  // Written as a negation so that NaN is refused as well as a negative f.
  if (!(f >= 0)) return;
  auto strip = Strip(ring, scale);
  auto state = std::make_shared<RingState>(ring);
  // A new shrinking ring is the outermost and a new growing one the innermost, so adding at these
  // ends keeps larger rings ahead of smaller ones in both lists.
  if (ring.isShrinking) {
    m_ringVBOs.push_front(strip);
    m_rings.push_front(state);
  } else {
    m_ringVBOs.push_back(strip);
    m_rings.push_back(state);
  }
}
