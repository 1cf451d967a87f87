#pragma once
// One view of the driven engine as the rules look at it after a frame: its
// name in failures, its handle, its canvas and its index in the model's
// per-view records (0 for the main view, 1 for the overview).
#include <memory>
#include <string>

#include "RenderEngine/IKxMapEngine.h"

class KxMapCanvas;

namespace Kx {
namespace Test {

struct HostLifeView {
  std::string name;
  const IKxMapEngine::View* view = nullptr;
  std::shared_ptr<KxMapCanvas> canvas;
  int index = 0;
};

}  // namespace Test
}  // namespace Kx
