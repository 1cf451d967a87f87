#pragma once
// The synthetic town as the scene tests open it: a view document over the
// town, drawn with the project's resources, loaded before the test looks.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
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
// Opens the host on the options (a tile service of one's own that serves
// the town, say) with the camera looking straight at the town's centre,
// without a flight there.
::testing::AssertionResult OpenAtTownCentre(Tools::SceneHost& host, const Tools::RenderOptions& options);
// Opens the town on the view document at 320 x 240 (TownOptions), with
// the host's objects or without; not loaded yet.
::testing::AssertionResult OpenSmallTown(Tools::SceneHost& host, const std::string& viewJson,
                                         bool hostObjects = false);
// Frames until the view reports its scene complete, as a host waits; a
// failure says what the view still waited for.
::testing::AssertionResult FrameUntilComplete(Tools::SceneHost& host);

// Several views of one host, as a host with a main map and an overview has.
// Whether the view's state reports its scene complete.
bool ViewComplete(Tools::SceneHost& host, const IKxMapEngine::View* view);
// Frames until every view reports its scene complete; the frames run are
// counted in `frames`, and `eachFrame` runs after each. A failure names the
// views that were not.
::testing::AssertionResult FramesUntilComplete(Tools::SceneHost& host,
                                               const std::vector<const IKxMapEngine::View*>& views,
                                               unsigned& frames, const std::function<void()>& eachFrame = nullptr);
// Loads the views until every one is complete.
::testing::AssertionResult LoadUntilComplete(Tools::SceneHost& host,
                                             const std::vector<const IKxMapEngine::View*>& views);
// Opens the town on the options with its congested and closed traffic held
// still (no pulse, no scrolling), as a host merges a document into the
// configuration it keeps: pictures then compare what the views load and
// draw, whenever each first drew that traffic.
::testing::AssertionResult OpenStill(Tools::SceneHost& host, const Tools::RenderOptions& options);
// Opens the town still (OpenStill) with a main map and an overview of one
// configuration: the host's view on the left half of the target, and a
// second view made from its configuration, 2-D north up at `overviewZoom`,
// on the right half. Frames with `calls`, each view drawn, until both are
// loaded and complete (LoadUntilComplete).
::testing::AssertionResult OpenMainAndOverview(Tools::SceneHost& host, const Tools::RenderOptions& options,
                                               float overviewZoom, const IKxMapEngine::View*& overview,
                                               Tools::SceneHost::FrameCalls calls = Tools::SceneHost::FrameCalls::AllViews);

}  // namespace Test
}  // namespace Kx
