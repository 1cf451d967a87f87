#pragma once
// One number eased onto a target that may move, by the host's clock: from
// where it stands, at the speed it has, along a cubic that comes to rest on
// the target a given time after the target last moved. The value and its
// speed never jump, and steps add up alike at any frame rate (two steps of
// dt/2 end where one of dt does), so the ease ends at the same time of the
// host's clock at 30 or at 120 frames a second.
class KxMapTimedEase {
 public:
  // Aims at `target`, to stand there `duration` seconds after the target
  // last moved (at once for 0). A move of more than `still` from the target
  // aimed at starts the whole duration again; a smaller one is taken into
  // the time left, so a target that only drifts never holds the ease back.
  // A shorter duration shortens the time left. A target or duration that is
  // not a number is refused.
  void Aim(double target, double still, double duration);
  // Advances dt seconds: no time left stands on the target. Time going back
  // or not a number moves nothing, nor does no time while time is left.
  void Step(double dt);
  // Moves the value and the target together: the ease goes on as it was,
  // relative to them. A shift that is not a number is refused.
  void Shift(double by);

  double Value() const { return m_value; }
  // Stands on the target, at rest.
  bool Arrived() const { return m_left <= 0.0 && m_value == m_target; }

 private:
  double m_value = 0.0;
  double m_speed = 0.0;  // per second
  double m_target = 0.0;
  double m_left = 0.0;  // seconds to the end
};
