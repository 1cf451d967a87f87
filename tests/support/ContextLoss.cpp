/*
 * Replaces the scene's context and draws one frame, so that the caller can look at the view
 * straight afterwards.
 */
#include "support/ContextLoss.h"

#include <string>

#include "render/RenderScene.h"

namespace Kx {
namespace Test {

::testing::AssertionResult ReplaceContext(Tools::SceneHost& host) {
  std::string error;
  if (!host.ReplaceContext(error)) return ::testing::AssertionFailure() << "no new context: " << error;
  host.Frame();
  return ::testing::AssertionSuccess();
}

}  // namespace Test
}  // namespace Kx
