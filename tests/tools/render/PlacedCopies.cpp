#include "PlacedCopies.h"

#include <chrono>
#include <map>

#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Culling/KxMapBaseCullSystem.h"
#include "RenderEngine/Culling/KxMapCullObjectPresentation.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "TownScene.h"
#include "render/RenderScene.h"
#include "support/TimeLimit.h"

namespace Kx {
namespace Test {

unsigned PlacedCopies(const KxMapCanvas& canvas, std::string* name) {
  const auto limit = canvas.Configuration()->GetParamNoLog<double>("cull.road_label_count");
  std::map<KxMapCullObject::CheckSumWithLayer, unsigned> placed;
  unsigned over = 0;
  for (const auto& presentation : *canvas.CullSystem()->GetVisibleObjectList()) {
    if (!presentation || presentation->IsCulled()) continue;
    const KxMapCullObject& object = *presentation->CullObjectModel();
    if (KxMapCRC::null(object.GetCheckSum()) || object.IsGroupOf()) continue;
    const unsigned copies = ++placed[object.GetCheckSumWithLayer()];
    // Counted once, at the first copy beyond the limit.
    if (limit && double(copies) > limit.Get() && !(double(copies - 1) > limit.Get())) {
      ++over;
      if (name) *name = object.GetCheckSum().Text();
    }
  }
  return over;
}

void PlacedCopiesWatch::Look(const KxMapCanvas& canvas) {
  ++frames;
  std::string copy;
  if (PlacedCopies(canvas, &copy) == 0) {
    m_run = 0;
    return;
  }
  ++framesWith;
  if (++m_run > longestRun) longestRun = m_run;
  name = "\"" + copy + "\" in frame " + std::to_string(frames);
}

::testing::AssertionResult PlacedCopiesWatch::OneCopyAtATime(float dt) const {
  if (float(longestRun) * dt <= 0.1f + 1e-4f) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << framesWith << " of " << frames << " frames placed a name twice, "
                                       << longestRun << " in a row; the last " << name;
}

::testing::AssertionResult FrameUntilComplete(Tools::SceneHost& host, PlacedCopiesWatch& watch) {
  const auto deadline = std::chrono::steady_clock::now() + TimeLimit(std::chrono::seconds(60));
  while (std::chrono::steady_clock::now() < deadline) {
    host.Frame();
    watch.Look(*host.Canvas());
    if (ViewComplete(host, host.View())) return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "not complete after " << watch.frames << " frames: " << host.Missing();
}

}  // namespace Test
}  // namespace Kx
