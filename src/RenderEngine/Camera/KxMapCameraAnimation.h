#pragma once
// One timed transition between camera states: a direct blend of two states
// (heading, declination and orientation along the shorter arc) or a
// quadratic or cubic Bezier curve through one or two intermediate states
// (every field blended as a plain number). Either way the look-at point
// goes the short way round the world. The camera manager steps it every
// frame and takes the destination once it is finished.
#include <vector>

#include "RenderEngine/Camera/KxMapCameraAttributes.h"

class KxMapCameraAnimation {
 public:
  KxMapCameraAnimation(const KxMapCameraAttributes& origin, const KxMapCameraAttributes& destination,
                       double duration, bool smoothstep);
  // At most two intermediate states.
  KxMapCameraAnimation(const KxMapCameraAttributes& origin, const KxMapCameraAttributes& destination,
                       const std::vector<KxMapCameraAttributes>& intermediates, double duration, bool smoothstep);

  // Advances the time by dt seconds and returns the blended state: the
  // destination once finished. A step landing exactly on the duration still
  // blends at the end of the curve.
  const KxMapCameraAttributes& IncrementTime(double dt);
  // True once the elapsed time exceeds the duration, or at once for a
  // duration of 0.
  bool Finished() const;
  const KxMapCameraAttributes& GetCurrent() const { return m_current; }
  // Every state of the way is the destination: the transition moves nothing.
  bool GoesNowhere() const;

  // Replace the first or last state; the time goes on from where it was.
  void SetOrigin(const KxMapCameraAttributes& origin);
  void SetDestination(const KxMapCameraAttributes& destination);
  // Every state of the way takes the new screen, so the transition goes on
  // from where it is along the same way.
  void SetScreen(unsigned width, unsigned height, float dpi, double fov);
  // Moves the look-at point of every state of the way by `by` (global x, y
  // and metres), as a glide moves the target under the transition.
  void MoveBy(const Kx::math::Vec3d& by);
  // Every state of the way looks at a point that high: the view keeps the
  // look-at point on the ground, wherever the way passes.
  void SetElevation(double metres);
  // Every state of the way has those parts (KxMapCameraAttributes::Part
  // bits) as `held` has them: fingers hold them, the rest goes on its way.
  void Hold(const KxMapCameraAttributes& held, unsigned parts);

 private:
  KxMapCameraAttributes Blend(double t) const;
  // Moves each state's origin to the copy of the world beside the state
  // before it, so that the flight crosses the 180th meridian the short way
  // whichever copy each state names.
  void KeepBeside();

  double m_elapsed = 0.0;
  double m_duration;
  bool m_smoothstep;
  std::vector<KxMapCameraAttributes> m_controlPoints;
  KxMapCameraAttributes m_current;
};
