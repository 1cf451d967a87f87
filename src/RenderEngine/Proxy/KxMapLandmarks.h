#pragma once
// The landmark set of one landmark block, shared by every tile that shows
// the block, with the fade the landmark renderer draws it with.
#include <cstdint>

class KxMapLandmarks {
 public:
  KxMapLandmarks() = default;
  virtual ~KxMapLandmarks() = default;
  KxMapLandmarks(const KxMapLandmarks&) = delete;
  KxMapLandmarks& operator=(const KxMapLandmarks&) = delete;

  // Advances the fade by dt seconds while animating, at most once per frame
  // number; fading out to 0 ends the animation.
  void UpdateTimer(float dt, uint64_t frame);
  void SetAnimationStatus(bool animating, bool fadingIn);
  // The alpha the set is drawn with, 0 to 1.
  float GetAnimationParam() const { return m_animationParam; }

 private:
  float m_fadeDuration = 0.5f;
  float m_animationParam = 0.0f;
  bool m_fadingIn = false;
  bool m_animating = false;
  uint64_t m_lastFrame = 0;
};
