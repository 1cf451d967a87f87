#pragma once
// One drag played in every way a touch screen delivers it: at 60, 240 and
// 480 Hz, its moves' stamps advancing, shared by each frame's batch or by
// the whole drag. Each starts from the same camera, in PanAndZoom; the
// glide after the lift, in pixels of that camera, must be 0.8 to 1.25 times
// as long as at 60 Hz with advancing stamps, which glides at least a pixel
// (rule fling-agrees).
#include <functional>

#include "HostAction.h"
#include "HostLifePlayer.h"
#include "HostLifeRules.h"

namespace Kx {
namespace Test {

class HostLifeFling {
 public:
  HostLifeFling(Tools::SceneHost& host, HostLifePlayer& player, HostLifeModel& model,
                HostLifePlayer::FrameFunction frame);

  // The drag of the world line (drag-dx, drag-dy pixels a frame for
  // drag-frames frames of 1/60 s).
  void Check(const HostAction& world, HostLifeRules& rules);

 private:
  // Metres the look-at point glides from the lift until it rests.
  double Glide(const HostAction& drag);
  // Back at the start's camera, at rest.
  void Restart();

  Tools::SceneHost& m_host;
  HostLifePlayer& m_player;
  HostLifeModel& m_model;
  HostLifePlayer::FrameFunction m_frame;
  double m_lat = 0.0, m_lon = 0.0;
  float m_heading = 0.0f, m_zoom = 0.0f;
};

}  // namespace Test
}  // namespace Kx
