#pragma once
// The faults of a host that the model's test-only switches turn on
// (HostLifeModel::Faults) and that play in the host's frames: a frame that
// computes or waits for a lock too long, memory and GL objects leaked once
// the picture is complete. Only the driver's own tests switch them on.
#include <memory>
#include <vector>

#include "HostLifeModel.h"
#include "render/RenderScene.h"

namespace Kx {
namespace Test {

class HostLifeFaultyHost {
 public:
  HostLifeFaultyHost(Tools::SceneHost& host, HostLifeModel& model);
  // In each host frame, before the engine's.
  void Play();

 private:
  Tools::SceneHost& m_host;
  HostLifeModel& m_model;
  // What the memory leak holds; the frames the picture has been complete
  // in a row.
  std::vector<std::unique_ptr<char[]>> m_leaked;
  unsigned m_completeFrames = 0;
};

}  // namespace Test
}  // namespace Kx
