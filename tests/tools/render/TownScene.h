#pragma once
// The synthetic town as the scene tests open it: a view document over the
// town, drawn with the project's resources, loaded before the test looks.
#include <gtest/gtest.h>

#include <string>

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

}  // namespace Test
}  // namespace Kx
