// A host's call that changes what its views draw, read as a host reads it:
// the state of each view whose picture the call changes says the scene is
// not complete the moment the call returns, until a frame has drawn the
// change, and the picture at complete is the one later frames still show.
//
// Two views made from one view configuration, as a host makes a main map
// (3-D, left half) and a north-up overview (right half): they share its
// keys and its tiles. Each shows the town's route, the vehicle on it and a
// pin of the host's at the centre; the town's traffic is held still.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "RenderEngine/Config/KxMapAnnotationParams.h"
#include "RenderEngine/Engine/KxMapEngine.h"
#include "TownScene.h"
#include "support/ImageCompare.h"
#include "support/ProjectFolders.h"
#include "support/TapWatch.h"
#include "support/TempDir.h"
#include "support/TownFolder.h"
#include "support/TownManifest.h"

namespace {

using Kx::Tools::RgbaImage;

const std::string kSource = Kx::Test::SourceFolder();
constexpr unsigned kWidth = 480;
constexpr unsigned kHeight = 160;
constexpr unsigned kHalf = kWidth / 2;
// Frames a picture at complete is watched for.
constexpr int kWatchFrames = 30;
// Frames a picture at complete is watched for after a fade.
constexpr int kWatchFadeFrames = 200;
// The pins' pickable ids.
constexpr unsigned long long kMainPinId = 101;
constexpr unsigned long long kOverviewPinId = 102;

std::vector<char> Bytes(const std::string& text) { return std::vector<char>(text.begin(), text.end()); }

const char* const kRoadsOff = R"({"view": {"defaults": {"show_roads": false}}})";
const char* const kRoadsOn = R"({"view": {"defaults": {"show_roads": true}}})";

class PictureChangeScene : public ::testing::Test {
 protected:
  // A call of the host, and what it is called in the messages.
  struct Call {
    const char* what;
    std::function<void()> make;
  };

  void SetUp() override {
    // The resource folder of the project, with the named view documents a
    // host keeps beside it.
    for (const char* folder : {"shaders", "textures"}) {
      std::filesystem::create_symlink(kSource + "/resources/" + folder, m_resources / folder);
    }
    m_resources.WriteFile("config/roads-off.json", kRoadsOff);
    m_resources.WriteFile("config/roads-on.json", kRoadsOn);
    Kx::Tools::RenderOptions options = Kx::Test::TownOptions(kSource + "/tools/render/town-view.json");
    options.resources = m_resources.Path();
    options.width = kWidth;
    options.height = kHeight;
    options.zoom = 0.5f;
    ASSERT_TRUE(Kx::Test::OpenStill(m_host, options));
    ASSERT_TRUE(m_host.Vehicle());
    m_main = m_host.View();
    Engine().ResizeView(m_main, 0, 0, kHalf, kHeight);
    m_overview = Engine().CreateView(m_host.Conf(), 3.0f, 0, 0, kWidth, kHeight, 160, 1);
    ASSERT_TRUE(m_overview);
    Engine().ResizeView(m_overview, kHalf, 0, kHalf, kHeight);
    Engine().SetRenderingMode(m_overview, IKxMapEngine::eRenderingMode_2DNorthUp);
    Engine().Notify(m_overview, IKxMapEngine::eEvent_ReloadRoutes);
    Engine().SetVehiclePosition(m_host.Vehicle()->lat, m_host.Vehicle()->lon, 0.0f, 15);
    m_pinGraphic = Engine().AddAnnotationGraphic(Kx::Tools::PinIcon(32).data(), 32, 32);
    m_mainPin = AddPin(m_main, kMainPinId);
    m_overviewPin = AddPin(m_overview, kOverviewPinId);
    ASSERT_TRUE(m_mainPin && m_overviewPin);
    ASSERT_TRUE(Kx::Test::LoadUntilComplete(m_host, Views()));
  }

  IKxMapEngine& Engine() { return m_host.Engine(); }
  std::vector<const IKxMapEngine::View*> Views() const { return {m_main, m_overview}; }

  // A 32 x 32 pin at `metresNorth` of the town's centre.
  const IKxMapEngine::Annotation* AddPin(const IKxMapEngine::View* view, unsigned long long id,
                                         double metresNorth = 0.0) {
    KxMapAnnotationParams params = Engine().GetDefaultAnnotationParams(view, "default");
    params.SetAnnotationType(eKxMapAnnotationType_Sprite).SetAnnotationLayer(eKxMapLayer(3));
    params.SetIconWidth(32).SetIconHeight(32).SetIconX(16).SetIconY(16).SetAlwaysVisible(true);
    params.SetLatitudeLongitude(Centre().lat + metresNorth / 111320.0, Centre().lon);
    return Engine().CreateAnnotation(view, params, m_pinGraphic, std::make_shared<IKxMapEngine::Pickable>(id));
  }

  // A 32 x 32 screen icon that follows the town's centre.
  const IKxMapEngine::Annotation* AddScreenIcon(const IKxMapEngine::View* view) {
    KxMapAnnotationParams params = Engine().GetDefaultAnnotationParams(view, "default");
    params.SetAnnotationType(eKxMapAnnotationType_ScreenIcon).SetAnnotationLayer(eKxMapLayer(3));
    params.SetStyle("screen_icon");
    params.SetIconWidth(32).SetIconHeight(32).SetIconX(16).SetIconY(16);
    params.SetLatitudeLongitude(Centre().lat, Centre().lon);
    return Engine().CreateAnnotation(view, params, m_pinGraphic, nullptr);
  }

  Kx::Tools::TownPoint Centre() {
    if (!m_town) {
      m_town = std::make_unique<Kx::Tools::TownManifest>();
      EXPECT_TRUE(Kx::Tools::LoadTownManifest(Kx::Tools::TownFolder(), m_town.get()));
    }
    return m_town->centre;
  }

  // Makes each call on the complete views in turn: a view whose picture
  // the call changed said at once that its scene was not complete, and the
  // picture both views then complete with stays for `watchFrames` frames.
  void ExpectEachHeldBackUntilDrawn(const std::vector<Call>& calls, int watchFrames = kWatchFrames) {
    const char* const names[] = {"main map", "overview"};
    for (const Call& call : calls) {
      SCOPED_TRACE(call.what);
      const RgbaImage before = m_host.Read();
      call.make();
      const bool completeAtOnce[] = {Kx::Test::ViewComplete(m_host, m_main),
                                     Kx::Test::ViewComplete(m_host, m_overview)};
      unsigned frames = 0;
      ASSERT_TRUE(Kx::Test::FramesUntilComplete(m_host, Views(), frames, [this] { LookAtTaps(); }));
      const RgbaImage after = m_host.Read();
      size_t changedViews = 0;
      for (unsigned i = 0; i < 2; ++i) {
        const size_t changed = Kx::Test::DifferingPixels(Kx::Test::Columns(before, i * kHalf, kHalf),
                                                              Kx::Test::Columns(after, i * kHalf, kHalf), 0);
        if (changed == 0) continue;
        ++changedViews;
        EXPECT_FALSE(completeAtOnce[i]) << "the " << names[i] << " said complete at once, and then " << changed
                                        << " of " << kHalf * kHeight << " pixels changed in " << frames
                                        << " frames";
      }
      EXPECT_GT(changedViews, 0u) << "the call changed no picture";
      for (int frame = 0; frame < watchFrames; ++frame) {
        m_host.Frame();
        LookAtTaps();
      }
      Kx::Test::ExpectImagesMatch(m_host.Read(), after, std::string("picture-change-") + call.what, 8, 0.005);
      for (auto& watch : m_taps) EXPECT_TRUE(watch.Verdict());
    }
  }

  // Taps on each view find what it draws of the pins, in every frame.
  void LookAtTaps() {
    auto& engine = dynamic_cast<KxMapEngine&>(Engine());
    for (unsigned i = 0; i < 2; ++i) m_taps[i].Look(engine, Views()[i], *engine.ViewIdToCanvas(Views()[i]));
  }

  Kx::Test::TempDir m_resources;
  Kx::Tools::SceneHost m_host;
  Kx::Test::TapWatch m_taps[2];
  std::unique_ptr<Kx::Tools::TownManifest> m_town;
  const IKxMapEngine::View* m_main = nullptr;
  const IKxMapEngine::View* m_overview = nullptr;
  std::shared_ptr<IKxMapEngine::Graphic> m_pinGraphic;
  const IKxMapEngine::Annotation* m_mainPin = nullptr;
  const IKxMapEngine::Annotation* m_overviewPin = nullptr;
};

// The configuration's keys, which both views read, by document and by
// parameter on either view.
TEST_F(PictureChangeScene, ConfigurationChangesHoldBackEveryViewOfIt) {
  IKxMapEngine& engine = Engine();
  std::vector<std::pair<int, double>> declinations;
  ASSERT_TRUE(engine.GetDoubleArray(m_main, IKxMapEngine::eParameterDouble_Declination3D, declinations));
  std::vector<std::pair<int, double>> steeper = declinations;
  for (auto& level : steeper) level.second -= 15.0;
  const auto conf = m_host.Conf();
  ExpectEachHeldBackUntilDrawn({
      {"AddConfig text roads off", [&] { engine.AddConfig(conf, Bytes(kRoadsOff)); }},
      {"AddConfig text roads on", [&] { engine.AddConfig(conf, Bytes(kRoadsOn)); }},
      {"AddConfig named roads off", [&] { engine.AddConfig(conf, std::string("roads-off.json")); }},
      {"AddConfig named roads on", [&] { engine.AddConfig(conf, std::string("roads-on.json")); }},
      {"SetBool main roads off",
       [&] { engine.SetBool(m_main, IKxMapEngine::eParameterBool_ShowRoads, false); }},
      {"SetBool overview roads on",
       [&] { engine.SetBool(m_overview, IKxMapEngine::eParameterBool_ShowRoads, true); }},
      {"SetDouble overview 3-D annotation scale",
       [&] { engine.SetDouble(m_overview, IKxMapEngine::eParameterDouble_AnnotationScale3D, 2.0); }},
      {"SetDouble main 3-D annotation scale back",
       [&] { engine.SetDouble(m_main, IKxMapEngine::eParameterDouble_AnnotationScale3D, 1.0); }},
      {"SetDoubleArray overview 3-D declinations",
       [&] { engine.SetDoubleArray(m_overview, IKxMapEngine::eParameterDouble_Declination3D, steeper); }},
      {"SetDoubleArray main 3-D declinations back",
       [&] { engine.SetDoubleArray(m_main, IKxMapEngine::eParameterDouble_Declination3D, declinations); }},
      {"EnableRasterType main terrain aerial",
       [&] { engine.EnableRasterType(m_main, IKxMapEngine::eRasterEnable_TerrainAerial); }},
      {"EnableRasterType main none", [&] { engine.EnableRasterType(m_main, IKxMapEngine::eRasterEnable_None); }},
  });
}

// Annotations changed by handle (which names no view), by id and by view.
TEST_F(PictureChangeScene, AnnotationChangesHoldBackTheirView) {
  IKxMapEngine& engine = Engine();
  const Kx::Tools::TownPoint centre = Centre();
  const IKxMapEngine::Annotation* added = nullptr;
  std::list<const IKxMapEngine::Annotation*> screenIcons;
  ExpectEachHeldBackUntilDrawn({
      {"SetAnnotationLocation main pin",
       [&] { engine.SetAnnotationLocation(m_mainPin, centre.lat + 40 / 111320.0, centre.lon, 0); }},
      {"SetAnnotationLocation main pin back",
       [&] { engine.SetAnnotationLocation(m_mainPin, centre.lat, centre.lon, 0); }},
      {"HideAnnotation overview pin", [&] { engine.HideAnnotation(m_overviewPin); }},
      {"UnhideAnnotation overview pin", [&] { engine.UnhideAnnotation(m_overviewPin); }},
      {"DisableAnnotation main pin", [&] { engine.DisableAnnotation(m_mainPin); }},
      {"EnableAnnotation main pin", [&] { engine.EnableAnnotation(m_mainPin); }},
      {"HideAnnotation by id", [&] { engine.HideAnnotation(m_overview, kOverviewPinId); }},
      {"UnhideAnnotation by id", [&] { engine.UnhideAnnotation(m_overview, kOverviewPinId); }},
      {"DisableAnnotation by id", [&] { engine.DisableAnnotation(m_main, kMainPinId); }},
      {"EnableAnnotation by id", [&] { engine.EnableAnnotation(m_main, kMainPinId); }},
      {"DisableAnnotationLayer main", [&] { engine.DisableAnnotationLayer(m_main, eKxMapLayer(3)); }},
      {"EnableAnnotationLayer main", [&] { engine.EnableAnnotationLayer(m_main, eKxMapLayer(3)); }},
      {"CreateAnnotation overview", [&] { added = AddPin(m_overview, 103, 60.0); }},
      {"RemoveAnnotation overview", [&] { engine.RemoveAnnotation(m_overview, added); }},
      {"Add2DAnnotation main",
       [&] { added = engine.Add2DAnnotation(m_main, eKxMapLayer(3), m_pinGraphic, 20, 20, 32, 32); }},
      {"RemoveAnnotation main 2-D", [&] { engine.RemoveAnnotation(m_main, added); }},
      {"CreateAnnotation main screen icons",
       [&] {
         screenIcons = {AddScreenIcon(m_main), AddScreenIcon(m_main), AddScreenIcon(m_main)};
       }},
      {"Bloom main", [&] { engine.Bloom(m_main, screenIcons, 40.0f); }},
      {"Shrivel main", [&] { engine.Shrivel(m_main, screenIcons); }},
  });
}

// The route, the vehicle and the camera. The routes are the
// configuration's: both views draw them.
TEST_F(PictureChangeScene, RouteVehicleAndCameraChangesHoldBackTheirViews) {
  IKxMapEngine& engine = Engine();
  const Kx::Tools::TownVehicle vehicle = *m_host.Vehicle();
  const Kx::Tools::TownPoint centre = Centre();
  ExpectEachHeldBackUntilDrawn({
      {"DisableAllRoutes overview", [&] { engine.DisableAllRoutes(m_overview); }},
      {"EnableAllRoutes overview", [&] { engine.EnableAllRoutes(m_overview); }},
      {"DisableRoute main", [&] { engine.DisableRoute(m_main, Kx::Tools::kTownRouteName); }},
      {"EnableRoute main", [&] { engine.EnableRoute(m_main, Kx::Tools::kTownRouteName); }},
      {"EnableTurnArrow main", [&] { m_host.EnableTurnArrows(); }},
      {"DisableAllTurnArrows overview", [&] { engine.DisableAllTurnArrows(m_overview); }},
      {"SetVehiclePosition", [&] { engine.SetVehiclePosition(vehicle.lat + 30 / 111320.0, vehicle.lon, 0.0f, 15); }},
      {"SetVehiclePosition back", [&] { engine.SetVehiclePosition(vehicle.lat, vehicle.lon, 0.0f, 15); }},
      {"LookAt main", [&] { engine.LookAt(m_main, centre.lat + 80 / 111320.0, centre.lon, 0); }},
      {"LookAt main back", [&] { engine.LookAt(m_main, centre.lat, centre.lon, 0); }},
      {"SetZoomLevel overview at a pixel",
       [&] {
         double lat = 0, lon = 0;
         engine.SetZoomLevel(m_overview, 3.5f, kHalf / 2, kHeight / 2, lat, lon);
       }},
      {"SetRenderingMode main 2-D", [&] { engine.SetRenderingMode(m_main, IKxMapEngine::eRenderingMode_2DNorthUp); }},
  });
}

// The route highlight fades in over half a second: the view is complete
// once it has, however the highlight is drawn. Taken off, it goes at once.
TEST_F(PictureChangeScene, TheRouteHighlightIsCompleteOnceItHasFadedIn) {
  IKxMapEngine& engine = Engine();
  const auto highlight = [&](IKxMapEngine::eHighlightMethod method) {
    engine.HighlightRoute(m_main, Kx::Tools::kTownRouteName, method);
  };
  ExpectEachHeldBackUntilDrawn(
      {
          {"HighlightRoute full background", [&] { highlight(IKxMapEngine::eHighlightMethod_FullBackground); }},
          {"UnhighlightRoute full background", [&] { engine.UnhighlightRoute(m_main); }},
          {"HighlightRoute route only", [&] { highlight(IKxMapEngine::eHighlightMethod_RouteOnly); }},
          {"UnhighlightRoute route only", [&] { engine.UnhighlightRoute(m_main); }},
      },
      kWatchFadeFrames);
}

}  // namespace
