/*
 * Renders one view of a test world in a headless host and returns the pixels. Constructing a scene
 * only writes the view document and fills in the options; the host starts in Open, which also
 * moves the camera and waits for loading. Complete waits again after a later change, so it needs
 * an Open that got the host running. SeamPicture runs this whole sequence with a scene of its own
 * per call.
 */
#include "SeamWorldScene.h"

#include <chrono>

#include "support/ProjectFolders.h"
#include "support/TimeLimit.h"

namespace Kx {
namespace Test {

namespace {

// The view document: no sky, scale bar, vehicle or line to a destination,
// and traffic held still (no pulse, no scrolling), so that pictures compare
// what the views load and draw whenever they drew it.
std::string ViewDocument(const SeamView& view) {
  std::string document = R"({"view": {)";
  if (!view.tilted) document += R"("default_declination_upper_bound": -90.0, )";
  document += R"("defaults": {"show_sky": false, "show_map_scale": false, "show_car": false, "show_adi": false,
                              "disable_vehicle_smoothing": true)";
  // The extra defaults are spliced in as bare JSON members, without braces or a leading comma:
  // "show_2d_text": false becomes one more entry after disable_vehicle_smoothing.
  if (!view.defaults.empty()) document += ", " + view.defaults;
  document += R"(}},
    "traffic": {"CONGESTED": {"pulse_duration": 0.0, "offset_per_second": 0.0},
                "CLOSED": {"pulse_duration": 0.0, "offset_per_second": 0.0}}})";
  return document;
}

}  // namespace

SeamScene::SeamScene(const SeamWorldService& world, const SeamView& view) {
  m_options.resources = Kx::Test::SourceFolder() + "/resources";
  m_options.viewJson = m_folder.WriteFile("seam-view.json", ViewDocument(view));
  m_options.width = 480;
  m_options.height = 320;
  m_options.zoom = view.zoom;
  m_options.vectorUrl = world.VectorUrl();
  m_options.trafficUrl = world.TrafficUrl();
  m_options.stillPicture = true;
  m_options.loadLimit = TimeLimit(std::chrono::seconds(60));
}

::testing::AssertionResult SeamScene::Open(double lat, double lon) {
  std::string error;
  if (!m_host.Open(m_options, error)) return ::testing::AssertionFailure() << "the scene did not open: " << error;
  // Set before the camera moves and loading starts, so Complete can still wait on a scene whose
  // first load did not finish.
  m_opened = true;
  // Zero transition time comes before LookAt so that the camera jumps to the place instead of
  // travelling there.
  m_host.Engine().SetTransitionTime(m_host.View(), 0);
  m_host.Engine().LookAt(m_host.View(), lat, lon, 0);
  if (!m_host.LoadUntilComplete(m_options.loadLimit))
    return ::testing::AssertionFailure() << "not complete at (" << lat << ", " << lon << "): " << m_host.Missing();
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult SeamScene::Complete() {
  if (!m_opened) return ::testing::AssertionFailure() << "the scene did not open";
  if (m_host.LoadUntilComplete(m_options.loadLimit)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "not complete: " << m_host.Missing();
}

Tools::RgbaImage SeamPicture(const SeamWorldService& world, const SeamView& view, double lat, double lon,
                             const std::function<void(SeamScene&)>& change) {
  SeamScene scene(world, view);
  const ::testing::AssertionResult opened = scene.Open(lat, lon);
  EXPECT_TRUE(opened);
  // EXPECT_TRUE records the failure but does not leave the function, so the caller gets a
  // default-constructed image.
  if (!opened) return {};
  if (change) {
    change(scene);
    const ::testing::AssertionResult complete = scene.Complete();
    EXPECT_TRUE(complete);
    if (!complete) return {};
  }
  return scene.Read();
}

}  // namespace Test
}  // namespace Kx
