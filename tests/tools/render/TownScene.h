#pragma once
// The synthetic town as the scene tests open it: a view document over the
// town, drawn with the project's resources, loaded before the test looks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/RenderScene.h"

namespace Kx {
namespace Test {

// A town scene on the view document, with the project's resources.
Tools::RenderOptions TownOptions(const std::string& viewJson);
// Opens the host on the options and loads the town; a failure says which
// step failed and why.
::testing::AssertionResult OpenTown(Tools::SceneHost& host, const Tools::RenderOptions& options);
// Frames until the view reports its scene complete, as a host waits; a
// failure says what the view still waited for.
::testing::AssertionResult FrameUntilComplete(Tools::SceneHost& host);
// Whether the view's state reports its scene complete.
bool ViewComplete(Tools::SceneHost& host, const IKxMapEngine::View* view);
// Frames until every view reports its scene complete; the frames run are
// counted in `frames`. A failure names the views that were not.
::testing::AssertionResult FramesUntilComplete(Tools::SceneHost& host, const std::vector<const IKxMapEngine::View*>& views,
                                               unsigned& frames);

}  // namespace Test
}  // namespace Kx
