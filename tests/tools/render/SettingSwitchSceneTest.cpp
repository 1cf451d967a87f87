// Layers and the raster mode switched while the town shows: once settled,
// the picture is the one a fresh engine given the final settings draws (a
// pixel differs when a channel is more than 8 apart; at most 0.5 % may).
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "RenderEngine/Culling/KxMapBaseCullSystem.h"
#include "RenderEngine/Culling/KxMapCullObjectPresentation.h"
#include "RenderEngine/Culling/KxMapCullRenderInstructions.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "GenericProxy/KxGenericProxyFactoryTSI.h"
#include "TerrainGround.h"
#include "TownScene.h"
#include "support/ImageCompare.h"
#include "support/TempDir.h"
#include "support/TimeLimit.h"
#include "support/TownFolder.h"
#include "support/TownManifest.h"
#include "tileserver/TileServer.h"

namespace {

using Kx::Tools::RgbaImage;

// What a host switches while the map runs.
struct Settings {
  bool trafficFlow = true;
  bool trafficIncidents = true;
  bool landmarks = false;
  bool text3D = true;
  bool text2D = true;
  IKxMapEngine::eRasterEnable raster = IKxMapEngine::eRasterEnable_None;
  bool twoD = false;
  // The query the host adds to the traffic service's URL; set again at run
  // time, the traffic is loaded afresh (the town's server answers the same).
  std::string trafficProperties;

  std::string Text() const {
    std::ostringstream text;
    text << "flow " << trafficFlow << ", incidents " << trafficIncidents << ", landmarks " << landmarks
         << ", 3-D text " << text3D << ", raster " << raster << (twoD ? ", 2-D" : ", 3-D") << ", traffic query \""
         << trafficProperties << "\"";
    return text.str();
  }
};

// Points the scene's traffic source at the town's service with the query
// `properties`, as a host does at run time.
::testing::AssertionResult SetTrafficProperties(Kx::Tools::SceneHost& host, const std::string& properties) {
  Kx::Tools::TownManifest town;
  std::string error;
  if (!Kx::Tools::LoadTownManifest(Kx::Tools::TownFolder(), &town, &error))
    return ::testing::AssertionFailure() << error;
  host.Sources()->SetTrafficURLProperties(host.Server()->Url("/" + town.trafficFolder + "?"), properties);
  return ::testing::AssertionSuccess();
}

const char* JsonBool(bool value) { return value ? "true" : "false"; }

// The town's 3-D view document with the settings, as a host starting with
// them writes it, and the top-level members `more` ("" for none).
std::string ViewDocument(const Settings& s, const std::string& more) {
  const bool terrainAerial = s.raster == IKxMapEngine::eRasterEnable_TerrainAerial;
  const bool terrainRoad = s.raster == IKxMapEngine::eRasterEnable_TerrainRasterRoad;
  const bool aerial = s.raster == IKxMapEngine::eRasterEnable_Aerial;
  std::ostringstream json;
  json << R"({"view": {"default_zoom": 0.0, "defaults": {"show_sky": false, "show_2d_annotations": true,)"
       << R"( "show_3d_annotations": true, "disable_vehicle_smoothing": true,)"
       << R"( "show_traffic_highlight": )" << JsonBool(s.trafficFlow)
       << R"(, "show_traffic_incidents": )" << JsonBool(s.trafficIncidents)
       << R"(, "show_landmarks": )" << JsonBool(s.landmarks) << R"(, "show_3d_text": )" << JsonBool(s.text3D)
       << R"(, "show_2d_text": )" << JsonBool(s.text2D)
       << R"(, "show_terrain_aerial": )" << JsonBool(terrainAerial)
       << R"(, "show_terrain_raster_road": )" << JsonBool(terrainRoad)
       << R"(, "show_aerial_photos": )" << JsonBool(aerial) << "}},"
       << R"( "cull": {"culls_per_second": 100000, "adds_per_second": 100000})" << (more.empty() ? "" : ", ")
       << more << "}";
  return json.str();
}

// Switches the view from one setting to another as a host does.
void Switch(Kx::Tools::SceneHost& host, const Settings& from, const Settings& to) {
  IKxMapEngine& engine = host.Engine();
  const IKxMapEngine::View* view = host.View();
  const struct {
    bool before, after;
    IKxMapEngine::eParameterBool parameter;
  } flags[] = {
      {from.trafficFlow, to.trafficFlow, IKxMapEngine::eParameterBool_ShowTrafficHighlight},
      {from.trafficIncidents, to.trafficIncidents, IKxMapEngine::eParameterBool_ShowTrafficIncidents},
      {from.landmarks, to.landmarks, IKxMapEngine::eParameterBool_ShowLandmarks},
      {from.text3D, to.text3D, IKxMapEngine::eParameterBool_Show3DText},
  };
  for (const auto& flag : flags) {
    if (flag.before != flag.after) ASSERT_TRUE(engine.SetBool(view, flag.parameter, flag.after));
  }
  if (from.raster != to.raster) engine.EnableRasterType(view, to.raster);
  if (from.trafficProperties != to.trafficProperties) ASSERT_TRUE(SetTrafficProperties(host, to.trafficProperties));
  if (from.twoD != to.twoD) {
    engine.SetRenderingMode(view, to.twoD ? IKxMapEngine::eRenderingMode_2DNorthUp : IKxMapEngine::eRenderingMode_3D);
  }
}

struct SingleSwitch;

class SettingSwitchScene : public ::testing::Test {
 protected:
  // `more`: top-level members the view document adds.
  Kx::Tools::RenderOptions Options(const Settings& settings, const std::string& more = "") {
    const std::string name = "view-" + std::to_string(m_documents++) + ".json";
    Kx::Tools::RenderOptions options =
        Kx::Test::TownOptions(m_folder.WriteFile(name, ViewDocument(settings, more)));
    options.hostObjects = false;
    options.width = m_width;
    options.height = m_height;
    options.loadLimit = Kx::Test::TimeLimit(std::chrono::seconds(120));
    return options;
  }

  // Opens the town with the settings, as a host starting with them does,
  // and loads it until complete.
  ::testing::AssertionResult Open(Kx::Tools::SceneHost& host, const Settings& settings,
                                  const std::string& more = "") {
    const Kx::Tools::RenderOptions options = Options(settings, more);
    std::string error;
    if (!host.Open(options, error)) return ::testing::AssertionFailure() << "the scene did not open: " << error;
    if (!settings.trafficProperties.empty()) {
      const ::testing::AssertionResult set = SetTrafficProperties(host, settings.trafficProperties);
      if (!set) return set;
    }
    if (settings.twoD) host.Engine().SetRenderingMode(host.View(), IKxMapEngine::eRenderingMode_2DNorthUp);
    if (!host.LoadUntilComplete(options.loadLimit))
      return ::testing::AssertionFailure() << "the town did not load: " << host.Missing();
    return ::testing::AssertionSuccess();
  }

  // The settled picture of a fresh engine started with the settings; each
  // made once in a test.
  ::testing::AssertionResult Fresh(const Settings& settings, RgbaImage& image, const std::string& more = "") {
    const std::string key =
        settings.Text() + " " + more + " " + std::to_string(m_width) + "x" + std::to_string(m_height);
    const auto made = m_fresh.find(key);
    if (made != m_fresh.end()) {
      image = made->second;
      return ::testing::AssertionSuccess();
    }
    Kx::Tools::SceneHost host;
    const ::testing::AssertionResult opened = Open(host, settings, more);
    if (!opened) return opened;
    image = host.Read();
    m_fresh[key] = image;
    return ::testing::AssertionSuccess();
  }

  // Loads the switched view until complete, the camera on the ground drawn
  // under it in every frame (or coming down onto it), and compares it with
  // a fresh engine's picture of the final settings.
  void ExpectLikeFresh(Kx::Tools::SceneHost& host, const Settings& final, const std::string& name) {
    Kx::Test::GroundWatch watch(1.0, true);
    ASSERT_TRUE(Kx::Test::WatchUntilComplete(host, 1.0f / 30, watch, std::chrono::seconds(120)));
    EXPECT_TRUE(watch.OnTheGround(0));
    const RgbaImage switched = host.Read();
    RgbaImage fresh;
    ASSERT_TRUE(Fresh(final, fresh));
    Kx::Test::ExpectImagesMatch(switched, fresh, name, 8, 0.005);
  }

  void ExpectEachLikeFresh(const std::vector<SingleSwitch>& rows);

  Kx::Test::TempDir m_folder;
  int m_documents = 0;
  unsigned m_width = 800;
  unsigned m_height = 480;
  std::map<std::string, RgbaImage> m_fresh;
};

// A switch from one setting to another, each loaded until complete.
struct SingleSwitch {
  const char* name;
  Settings from, to;
};

Settings NoTraffic() {
  Settings settings;
  settings.trafficFlow = false;
  settings.trafficIncidents = false;
  return settings;
}

Settings OnTerrain(IKxMapEngine::eRasterEnable raster) {
  Settings settings = NoTraffic();
  settings.raster = raster;
  return settings;
}

void SettingSwitchScene::ExpectEachLikeFresh(const std::vector<SingleSwitch>& rows) {
  for (const SingleSwitch& row : rows) {
    SCOPED_TRACE(row.name);
    Kx::Tools::SceneHost host;
    ASSERT_TRUE(Open(host, row.from));
    Switch(host, row.from, row.to);
    ExpectLikeFresh(host, row.to, std::string("switch-") + row.name);
    if (row.to.raster == IKxMapEngine::eRasterEnable_None) {
      EXPECT_NEAR(host.Canvas()->SmoothedElevation(), 0.0, 0.5) << "the camera's height over the ground";
    }
  }
}

// Traffic switched off no longer hides the street sign and the place its
// icons covered (in a fresh engine without traffic they show).
TEST_F(SettingSwitchScene, TrafficSwitchedEitherWayDrawsWhatAFreshEngineDraws) {
  Settings all;
  Settings noFlow = all;
  noFlow.trafficFlow = false;
  Settings noIncidents = all;
  noIncidents.trafficIncidents = false;
  ExpectEachLikeFresh({
      {"traffic-flow-off", all, noFlow},
      {"traffic-incidents-off", all, noIncidents},
      {"traffic-off", all, NoTraffic()},
      {"traffic-on", NoTraffic(), all},
  });
}

// Terrain switched off brings the camera down to the ground.
TEST_F(SettingSwitchScene, TerrainSwitchedOffDrawsWhatAFreshEngineDraws) {
  ExpectEachLikeFresh({
      {"terrain-aerial-off", OnTerrain(IKxMapEngine::eRasterEnable_TerrainAerial), NoTraffic()},
      {"terrain-raster-road-off", OnTerrain(IKxMapEngine::eRasterEnable_TerrainRasterRoad), NoTraffic()},
  });
}

// Traffic reloaded on terrain: its incident icons, added again while the
// camera stands on the terrain, stand on it as a fresh engine's do.
TEST_F(SettingSwitchScene, TrafficReloadedOnTerrainDrawsWhatAFreshEngineDraws) {
  Settings settings;
  settings.raster = IKxMapEngine::eRasterEnable_TerrainAerial;
  settings.landmarks = true;
  m_width = 320;
  m_height = 240;
  Kx::Tools::SceneHost host;
  ASSERT_TRUE(Open(host, settings));
  Settings reloaded = settings;
  reloaded.trafficProperties = "p=2";
  Switch(host, settings, reloaded);
  ExpectLikeFresh(host, reloaded, "traffic-reload-on-terrain");
}

// Imagery switched from one mode to another, each loaded until complete:
// the imagery asked for the last mode (over terrain it comes two levels
// coarser) is not what the view draws once the last switch settles.
struct ImagerySequence {
  const char* name;
  std::vector<IKxMapEngine::eRasterEnable> modes;
  bool twoD;
};

void PrintTo(const ImagerySequence& sequence, std::ostream* out) { *out << sequence.name; }

class ImagerySwitches : public SettingSwitchScene, public ::testing::WithParamInterface<ImagerySequence> {};

TEST_P(ImagerySwitches, EndAsAFreshEngineDraws) {
  Settings settings = NoTraffic();
  settings.twoD = GetParam().twoD;
  Kx::Tools::SceneHost host;
  ASSERT_TRUE(Open(host, settings));
  const std::vector<IKxMapEngine::eRasterEnable>& modes = GetParam().modes;
  for (size_t i = 0; i < modes.size(); ++i) {
    Settings next = settings;
    next.raster = modes[i];
    Switch(host, settings, next);
    settings = next;
    if (i + 1 < modes.size()) {
      ASSERT_TRUE(host.LoadUntilComplete(Kx::Test::TimeLimit(std::chrono::seconds(120)))) << host.Missing();
    }
  }
  ExpectLikeFresh(host, settings, std::string("imagery-") + GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, ImagerySwitches,
    ::testing::Values(
        ImagerySequence{"terrain_aerial_then_aerial",
                        {IKxMapEngine::eRasterEnable_TerrainAerial, IKxMapEngine::eRasterEnable_Aerial},
                        false},
        ImagerySequence{"aerial_terrain_aerial",
                        {IKxMapEngine::eRasterEnable_Aerial, IKxMapEngine::eRasterEnable_TerrainAerial,
                         IKxMapEngine::eRasterEnable_Aerial},
                        false},
        ImagerySequence{"terrain_aerial_then_aerial_2d",
                        {IKxMapEngine::eRasterEnable_TerrainAerial, IKxMapEngine::eRasterEnable_Aerial},
                        true}),
    [](const ::testing::TestParamInfo<ImagerySequence>& info) { return std::string(info.param.name); });

// Night colours for every area style, which areas take as they are drawn,
// and a pattern for the buildings, which their tiles take as they are built.
std::string NightStyles() {
  const char* areas[] = {"default",      "aircraft_road",        "airport",   "building",
                         "cemetery_ground", "golf_course_ground", "shopping_center_ground",
                         "industrial_area", "industrial_harbor_area", "stadium_ground", "golf_course",
                         "shopping_centre", "cemetery",          "campus",    "geopolitical",
                         "interior",        "park",              "turnindicator", "unknown",
                         "water",           "woodland"};
  std::ostringstream json;
  json << R"("polygon": {)";
  for (size_t i = 0; i < std::size(areas); ++i) {
    json << (i ? ", " : "") << '"' << areas[i] << R"(": {"color": "#)" << std::hex << 0x20 + 4 * i << "2838ff\"";
    // Patterned buildings are built apart from the plain areas.
    json << (std::string(areas[i]) == "building" ? R"(, "textured": true})" : "}");
  }
  json << "}";
  return json.str();
}

// A document merged into the view's configuration while it shows the town
// is drawn, once complete again, as a fresh engine whose view was made with
// it draws.
TEST_F(SettingSwitchScene, ADocumentMergedAtRunTimeDrawsAsInAFreshEngineMadeWithIt) {
  const Settings settings = NoTraffic();
  const std::string night = NightStyles();
  Kx::Tools::SceneHost host;
  ASSERT_TRUE(Open(host, settings));
  const RgbaImage day = host.Read();
  const std::string document = "{" + night + "}";
  ASSERT_TRUE(host.Engine().AddConfig(host.Conf(), std::vector<char>(document.begin(), document.end())));
  ASSERT_TRUE(host.LoadUntilComplete(Kx::Test::TimeLimit(std::chrono::seconds(120)))) << host.Missing();
  const RgbaImage merged = host.Read();
  RgbaImage fresh;
  ASSERT_TRUE(Fresh(settings, fresh, night));
  Kx::Test::ExpectImagesMatch(merged, fresh, "merged-document", 8, 0.005);
  EXPECT_GT(Kx::Test::DifferingPixels(fresh, day, 8), size_t(fresh.width) * fresh.height / 20)
      << "the document changes the picture";
}

// The labels and icons placement admits that no instruction of the frame
// draws.
size_t PlacedButNotDrawn(const KxMapCanvas& canvas) {
  std::set<const KxMapCullObjectPresentation*> drawn;
  const KxMapCullRenderInstructions& instructions = *canvas.CullRenderInstructions();
  for (const auto* list : {&instructions.m_billboardLabelInstructions,
                           &instructions.m_billboardLabelAnnotationInstructions}) {
    for (const auto& instruction : *list) {
      for (const auto& sub : instruction->SubInstructions()) drawn.insert(sub.first.get());
    }
  }
  for (const auto* list : {&instructions.m_textIconInstructions, &instructions.m_incidentIconInstructions}) {
    for (const auto& instruction : *list) {
      for (const auto& icon : instruction->IconInstructions()) drawn.insert(icon.presentation.get());
    }
  }
  for (const auto* map : {&instructions.m_flatLabelInstructions, &instructions.m_flatPointLabelInstructions}) {
    for (const auto& buffer : *map) {
      for (const auto& label : buffer.second) drawn.insert(label.presentation.get());
    }
  }
  size_t undrawn = 0;
  for (const auto& entry : canvas.CullSystem()->SystemObjectMap()) {
    if (entry.second && entry.second->IsVisible() && !drawn.count(entry.second.get())) ++undrawn;
  }
  return undrawn;
}

// Whatever placement admits is drawn, whichever text the view shows: no
// label or icon takes a place, or answers a tap, that the view does not
// draw.
TEST_F(SettingSwitchScene, EveryLabelAndIconPlacementAdmitsIsDrawn) {
  struct Row {
    const char* name;
    bool twoD, text2D, text3D;
  } rows[] = {
      {"3-D", false, true, true},
      {"3-D without 3-D text", false, true, false},
      {"2-D without 3-D text", true, true, false},
      {"2-D without 2-D text", true, false, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Settings settings = NoTraffic();
    settings.twoD = row.twoD;
    settings.text2D = row.text2D;
    settings.text3D = row.text3D;
    Kx::Tools::SceneHost host;
    ASSERT_TRUE(Open(host, settings));
    EXPECT_EQ(PlacedButNotDrawn(*host.Canvas()), 0u);
  }
}

// A few seeded sequences of switches, made while tiles are on their way
// (each answer held back up to 40 ms) and the view has not settled, or
// now and then once it has.
class SeededSwitches : public SettingSwitchScene, public ::testing::WithParamInterface<unsigned> {};

TEST_P(SeededSwitches, EndAsAFreshEngineDraws) {
  const IKxMapEngine::eRasterEnable rasters[] = {
      IKxMapEngine::eRasterEnable_None, IKxMapEngine::eRasterEnable_TerrainAerial,
      IKxMapEngine::eRasterEnable_TerrainRasterRoad, IKxMapEngine::eRasterEnable_Aerial};
  {
    const unsigned seed = GetParam();
    std::mt19937 random(seed);
    const auto coin = [&random] { return std::uniform_int_distribution<int>(0, 1)(random) == 1; };
    Settings settings;
    Kx::Tools::RenderOptions options = Options(settings);
    options.serverDelay = std::chrono::milliseconds(40);
    Kx::Tools::SceneHost host;
    std::string error;
    ASSERT_TRUE(host.Open(options, error)) << error;
    std::string steps;
    for (int step = 0; step < 5; ++step) {
      const int frames = std::uniform_int_distribution<int>(1, 40)(random);
      const bool settle = std::uniform_int_distribution<int>(0, 3)(random) == 0;
      if (settle) {
        ASSERT_TRUE(host.LoadUntilComplete(Kx::Test::TimeLimit(std::chrono::seconds(120)))) << host.Missing();
      } else {
        for (int frame = 0; frame < frames; ++frame) host.Frame();
      }
      Settings next = settings;
      next.trafficFlow = coin();
      next.trafficIncidents = coin();
      next.landmarks = coin();
      next.text3D = coin();
      next.raster = rasters[std::uniform_int_distribution<int>(0, 3)(random)];
      next.twoD = coin();
      Switch(host, settings, next);
      settings = next;
      steps += "\n  " + (settle ? std::string("settled") : "after " + std::to_string(frames) + " frames") + ": " +
               settings.Text();
    }
    SCOPED_TRACE("switches:" + steps);
    ExpectLikeFresh(host, settings, "switch-seed-" + std::to_string(seed));
  }
}

// Named by the seed each plays.
INSTANTIATE_TEST_SUITE_P(Seeds, SeededSwitches, ::testing::Values(6u, 11u, 14u, 23u, 47u),
                         [](const ::testing::TestParamInfo<unsigned>& info) { return std::to_string(info.param); });

// Seeded sequences of switches that end on terrain in 3-D, where labels and
// icons placed, culled or added again must stand on the terrain's height:
// 3 to 5 switches of the layers, the raster mode, 2-D or 3-D and a traffic
// reload, each made while tiles are on their way or the camera rises, or
// now and then once the view has settled; the last puts the view on
// terrain in 3-D, with the traffic incidents shown. At 320 x 240, ten seeds
// to a test, each final setting's fresh picture made once in it.
class TerrainSwitches : public SettingSwitchScene, public ::testing::WithParamInterface<unsigned> {};

TEST_P(TerrainSwitches, EndAsAFreshEngineDraws) {
  m_width = 320;
  m_height = 240;
  const IKxMapEngine::eRasterEnable rasters[] = {
      IKxMapEngine::eRasterEnable_None, IKxMapEngine::eRasterEnable_TerrainAerial,
      IKxMapEngine::eRasterEnable_TerrainRasterRoad, IKxMapEngine::eRasterEnable_Aerial};
  constexpr unsigned kSeeds = 10;
  for (unsigned seed = GetParam() * kSeeds; seed < (GetParam() + 1) * kSeeds && !HasFailure(); ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const auto pick = [&random](int below) { return std::uniform_int_distribution<int>(0, below - 1)(random); };
    Settings settings;
    settings.raster = rasters[pick(4)];
    Kx::Tools::SceneHost host;
    std::string error;
    ASSERT_TRUE(host.Open(Options(settings), error)) << error;
    std::string steps = "\n  opened: " + settings.Text();
    const int switches = 3 + pick(3);
    for (int step = 0; step < switches; ++step) {
      const bool settle = pick(4) == 0;
      const int frames = 1 + pick(40);
      if (settle) {
        ASSERT_TRUE(host.LoadUntilComplete(Kx::Test::TimeLimit(std::chrono::seconds(120)))) << host.Missing();
      } else {
        for (int frame = 0; frame < frames; ++frame) host.Frame();
      }
      Settings next = settings;
      next.trafficFlow = pick(2);
      next.trafficIncidents = pick(2);
      next.landmarks = pick(2);
      next.text3D = pick(2);
      next.raster = rasters[pick(4)];
      next.twoD = pick(2);
      if (pick(3) == 0) next.trafficProperties = settings.trafficProperties.empty() ? "p=2" : "";
      if (step + 1 == switches) {
        next.trafficIncidents = true;
        next.raster = rasters[1 + pick(2)];
        next.twoD = false;
      }
      Switch(host, settings, next);
      settings = next;
      steps += "\n  " + (settle ? std::string("settled") : "after " + std::to_string(frames) + " frames") + ": " +
               settings.Text();
    }
    SCOPED_TRACE("switches:" + steps);
    ExpectLikeFresh(host, settings, "terrain-switch-seed-" + std::to_string(seed));
  }
}

// A hundred seeds, each test named by the ten it plays (seeds_90_to_99).
INSTANTIATE_TEST_SUITE_P(Seeds, TerrainSwitches, ::testing::Range(0u, 10u),
                         [](const ::testing::TestParamInfo<unsigned>& info) {
                           return "seeds_" + std::to_string(info.param * 10) + "_to_" +
                                  std::to_string(info.param * 10 + 9);
                         });

}  // namespace
