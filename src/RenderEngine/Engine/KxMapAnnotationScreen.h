#pragma once
// A screen annotation: drawn at constant pixel size at the screen position of
// a world point. A group of them can bloom (fan out on a circle around their
// common point, growing from nothing to full size) and shrivel back; the
// camera places each one from its world position and bloom state.
#include <cstdint>

#include "foundation/Math/DM5Position.h"

class KxMapAnnotationScreen {
 public:
  enum eState : int32_t { eState_Idle = 0, eState_Blooming = 1, eState_Shrivelling = 2 };

  struct BloomData {
    float fraction;   // 0 to 1
    uint32_t index;   // place of this annotation in its bloom group
    uint32_t count;   // members of the group
    float radius;     // of the fan, in points (1/72 inch)
  };

  explicit KxMapAnnotationScreen(const Kx::math::DM5Position& worldPos);

  // Starts a bloom from nothing: index of count, fanning out to radius points.
  void Bloom(uint32_t index, uint32_t count, float radius);
  // Shrinks back towards the common point, from the current fraction.
  void Shrivel();
  // Advances the bloom fraction by dt over the bloom duration, within [0, 1].
  void Update(float dt);

  const Kx::math::DM5Position& GetWorldPos() const { return m_worldPos; }
  void SetWorldPos(const Kx::math::DM5Position& p) { m_worldPos = p; }
  eState GetState() const { return m_state; }
  BloomData GetBloomData() const { return {m_bloomFraction, m_bloomIndex, m_bloomCount, m_bloomRadius}; }

 private:
  Kx::math::DM5Position m_worldPos;
  eState m_state = eState_Idle;
  float m_bloomFraction = 0.0f;
  float m_bloomDuration = 1.0f;
  uint32_t m_bloomIndex = 0;
  uint32_t m_bloomCount = 0;
  float m_bloomRadius = 0.0f;
};
