#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapDefaultEngineConf.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "RenderEngine/Engine/KxMapEngine.h"
#include "RenderEngine/Proxy/KxMapQueuedConf.h"
#include "RenderEngine/Proxy/NullProxyFactory.h"
#include "foundation/Topic.h"
#include "support/EngineFixture.h"
#include "support/FileResourceProxy.h"
#include "support/LogCapture.h"
#include "support/ResourceProxyFactory.h"
#include "support/TempDir.h"

using Kx::Tools::FileResourceProxy;
using Kx::Test::LogCapture;
using Kx::Tools::ResourceProxyFactory;
using Kx::Test::TempDir;

namespace {

std::vector<char> Bytes(const std::string& s) { return std::vector<char>(s.begin(), s.end()); }

// A temporary resource directory served by a file-backed resource proxy.
class EngineConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Kx::Foundation::Topic::SetAllLevels(Kx::Foundation::LogLevel_Warning);
    m_dir.WriteFile("config/x.json", R"({"texture_load_speed": 7, "hardcodes": {"fog": true}})");
    m_dir.WriteFile("config/views/night.json", R"({"view": {"ground_color": "#000000ff"}})");
  }

  TempDir m_dir;
  std::shared_ptr<FileResourceProxy> m_proxy = std::make_shared<FileResourceProxy>(m_dir.Path());
  std::shared_ptr<IKxMapProxyFactory> m_factory = std::make_shared<ResourceProxyFactory>(m_proxy);
};

double Speed(const KxMapConf& conf) { return *conf.GetParam<double>("texture_load_speed"); }

TEST_F(EngineConfigTest, DefaultEngineConfigurationHoldsTheBuiltInDocument) {
  auto handle = IKxMapEngine::GetDefaultEngineConfig();
  auto queued = KxMapEngine::EngineConfImpl::Open(handle);
  ASSERT_TRUE(queued);
  EXPECT_EQ(queued->Size(), 44u);
  EXPECT_EQ(queued->QueueSize(), 0u);
  // Every call makes an independent configuration.
  EXPECT_NE(KxMapEngine::EngineConfImpl::Open(IKxMapEngine::GetDefaultEngineConfig()), queued);

  KxMapEngine::EngineConfiguration chosen = KxMapEngine::ChooseEngineConfiguration(m_factory, handle);
  EXPECT_EQ(chosen.conf, queued);
  EXPECT_EQ(chosen.conf->Size(), 44u);
  EXPECT_EQ(chosen.mercatorTableSizeKb, 0u);
}

TEST_F(EngineConfigTest, QueuedTextsAndFilesApplyInQueueOrder) {
  auto handle = IKxMapEngine::GetDefaultEngineConfig();
  IKxMapEngine::AddConfig(handle, Bytes(R"({"texture_load_speed": 2, "mipmap": "hardware"})"));
  IKxMapEngine::AddConfig(handle, std::string("x.json"));
  IKxMapEngine::AddConfig(handle, Bytes(R"({"hardcodes": {"fog": false}})"));

  KxMapEngine::EngineConfiguration chosen = KxMapEngine::ChooseEngineConfiguration(m_factory, handle);
  EXPECT_EQ(chosen.conf, KxMapEngine::EngineConfImpl::Open(handle));
  EXPECT_EQ(Speed(*chosen.conf), 7);                                      // the file over the first text
  EXPECT_EQ(*chosen.conf->GetParam<std::string>("mipmap"), "hardware");   // the first text
  EXPECT_FALSE(*chosen.conf->GetParam<bool>("hardcodes.fog"));            // the last text over the file
  EXPECT_EQ(m_proxy->RequestedNames(), std::vector<std::string>{"config/x.json"});

  // A second creation with the drained handle uses what the first merged.
  EXPECT_EQ(Speed(*KxMapEngine::ChooseEngineConfiguration(m_factory, handle).conf), 7);
}

// An engine document that cannot be applied, wherever it stands in the
// queue, is named, and the engine is made with the others: one misspelt
// name does not throw them all away.
TEST_F(EngineConfigTest, ADocumentThatCannotBeAppliedIsNamedAndTheOthersAreKept) {
  m_dir.WriteFile("config/bad.json", "{\"texture_load_speed\": 9,\n \"mipmap\" \"disable\"}");
  struct Case {
    std::vector<std::string> entries;  // names end in ".json", anything else is a text
    double speed;
    bool fog;
    const char* line;
  };
  const Case cases[] = {
      {{R"({"texture_load_speed": 2})", "host-engin.json"}, 2, false,
       "LogLevel_Error(KxMapConf): KxMapQueuedConf: the engine document config/host-engin.json is not applied (not "
       "found); the others are"},
      {{"missing.json", "x.json"}, 7, true, "config/missing.json is not applied"},
      {{R"({"texture_load_speed": 2})", "x.json", "missing.json"}, 7, true, "config/missing.json is not applied"},
      {{"bad.json", R"({"hardcodes": {"fog": true}})"}, 5, true,
       "config/bad.json: not a JSON document, fault at line 2, column 11 (byte 36)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entries.back());
    auto handle = IKxMapEngine::GetDefaultEngineConfig();
    for (const std::string& entry : c.entries) {
      if (entry.size() > 5 && entry.compare(entry.size() - 5, 5, ".json") == 0) {
        EXPECT_TRUE(IKxMapEngine::AddConfig(handle, entry));
      } else {
        EXPECT_TRUE(IKxMapEngine::AddConfig(handle, Bytes(entry)));
      }
    }
    LogCapture log;
    KxMapEngine::EngineConfiguration chosen = KxMapEngine::ChooseEngineConfiguration(m_factory, handle);
    EXPECT_EQ(log.Count(c.line), 1u);
    EXPECT_FALSE(log.Contains("Unable to parse engine configuration"));
    EXPECT_EQ(chosen.conf, KxMapEngine::EngineConfImpl::Open(handle));
    EXPECT_EQ(Speed(*chosen.conf), c.speed);
    EXPECT_EQ(*chosen.conf->GetParam<bool>("hardcodes.fog"), c.fog);
  }
}

// A name that could leave the resource directory is refused when queued.
TEST_F(EngineConfigTest, NamesThatLeaveTheResourceDirectoryAreNotQueued) {
  m_dir.WriteFile("x.json", R"({"texture_load_speed": 66})");
  auto handle = IKxMapEngine::GetDefaultEngineConfig();
  LogCapture log;
  EXPECT_FALSE(IKxMapEngine::AddConfig(handle, std::string("../x.json")));
  EXPECT_TRUE(log.Contains("refused configuration \"config/../x.json\""));
  EXPECT_EQ(KxMapEngine::EngineConfImpl::Open(handle)->QueueSize(), 0u);
  KxMapEngine::EngineConfiguration chosen = KxMapEngine::ChooseEngineConfiguration(m_factory, handle);
  EXPECT_EQ(Speed(*chosen.conf), 5);
  EXPECT_TRUE(m_proxy->RequestedNames().empty());
}

TEST_F(EngineConfigTest, WithoutAHandleTheBuiltInDocumentIsUsed) {
  KxMapEngine::EngineConfiguration chosen = KxMapEngine::ChooseEngineConfiguration(m_factory, nullptr);
  ASSERT_TRUE(chosen.conf);
  EXPECT_EQ(chosen.conf->Size(), 44u);
  // The static forms refuse an empty handle.
  EXPECT_FALSE(IKxMapEngine::AddConfig(std::shared_ptr<IKxMapEngine::EngineConf>(), std::string("x.json")));
  EXPECT_FALSE(IKxMapEngine::AddConfig(std::shared_ptr<IKxMapEngine::EngineConf>(), Bytes("{}")));
}

// The host's table size becomes an unsigned count of kilobytes: never undefined
// behaviour, never an allocation that could end engine creation.
TEST(KxMapEngineMercatorTable, SizeIsBoundedAndLogged) {
  Kx::Foundation::Topic::SetAllLevels(Kx::Foundation::LogLevel_Warning);
  struct Case {
    double kb;
    unsigned expected;
    bool logged;
  };
  const double huge = 1e300;
  const Case cases[] = {
      {0, 0, false},
      {1, 1, false},
      {16.9, 16, false},
      {0.5, 0, false},
      {KxMapEngine::s_maxMercatorTableSizeKb, KxMapEngine::s_maxMercatorTableSizeKb, false},
      {KxMapEngine::s_maxMercatorTableSizeKb + 1.0, KxMapEngine::s_maxMercatorTableSizeKb, true},
      {4294967296.0, KxMapEngine::s_maxMercatorTableSizeKb, true},
      {huge, KxMapEngine::s_maxMercatorTableSizeKb, true},
      {std::numeric_limits<double>::infinity(), KxMapEngine::s_maxMercatorTableSizeKb, true},
      {-1, 0, true},
      {-std::numeric_limits<double>::infinity(), 0, true},
      {std::nan(""), 0, true},
  };
  for (const Case& c : cases) {
    KxMapConf conf(configs_default_engine_json);
    ASSERT_TRUE(conf.SetParam<double>("mercator_table_size_kb", c.kb));
    LogCapture log;
    EXPECT_EQ(KxMapEngine::MercatorTableSizeKb(conf), c.expected) << c.kb;
    EXPECT_EQ(log.Contains("(KxMapEngine): mercator_table_size_kb"), c.logged) << c.kb;
  }
  // A host document that replaced the value with a list names no table.
  KxMapConf conf(configs_default_engine_json);
  const std::string list = R"({"mercator_table_size_kb": [1, 2]})";
  conf.ExtendFromJSON(Bytes(list));
  EXPECT_FALSE(KxMapEngine::MercatorTableSizeKb(conf));
}

// A text that is not JSON is refused when it is handed over and leaves the
// other documents be; the other mistakes are reported when the engine is made.
TEST_F(EngineConfigTest, MistakesInQueuedDocumentsAreReported) {
  auto handle = IKxMapEngine::GetDefaultEngineConfig();
  EXPECT_TRUE(IKxMapEngine::AddConfig(handle, Bytes(R"({"texture_load_speed": 2})")));
  {
    LogCapture refused;
    EXPECT_FALSE(IKxMapEngine::AddConfig(handle, Bytes("{\n\"texture_load_speed\": 3,\n\"mipmap\" \"hardware\"}")));
    EXPECT_EQ(refused.Count("not a JSON document, fault at line 3, column 10"), 1u);
  }
  EXPECT_TRUE(IKxMapEngine::AddConfig(handle, Bytes(R"({"hardcodes": {"fog": "yes", "fogg": true}})")));
  EXPECT_TRUE(IKxMapEngine::AddConfig(handle, Bytes(R"({"texture_load_speed": 1e999})")));
  LogCapture log;
  KxMapEngine::EngineConfiguration chosen = KxMapEngine::ChooseEngineConfiguration(m_factory, handle);
  EXPECT_EQ(chosen.conf, KxMapEngine::EngineConfImpl::Open(handle));
  EXPECT_EQ(Speed(*chosen.conf), 2);
  EXPECT_EQ(*chosen.conf->GetParam<std::string>("mipmap"), "software_on_update");
  EXPECT_FALSE(*chosen.conf->GetParam<bool>("hardcodes.fog"));
  EXPECT_EQ(log.Count("not a JSON document"), 0u);
  EXPECT_EQ(log.Count("\"hardcodes.fog\" is a bool in the built-in document, not a string; not merged"), 1u);
  EXPECT_EQ(log.Count("\"hardcodes.fogg\" is not a key"), 1u);
  EXPECT_EQ(log.Count("\"texture_load_speed\" is not a finite number; not merged"), 1u);
}

TEST_F(EngineConfigTest, HostDocumentSizeReachesTheCaller) {
  auto handle = IKxMapEngine::GetDefaultEngineConfig();
  IKxMapEngine::AddConfig(handle, Bytes(R"({"mercator_table_size_kb": -3})"));
  EXPECT_EQ(KxMapEngine::ChooseEngineConfiguration(m_factory, handle).mercatorTableSizeKb, 0u);
  handle = IKxMapEngine::GetDefaultEngineConfig();
  IKxMapEngine::AddConfig(handle, Bytes(R"({"mercator_table_size_kb": "64"})"));
  EXPECT_EQ(KxMapEngine::ChooseEngineConfiguration(m_factory, handle).mercatorTableSizeKb, 64u);
}

// View configurations of an engine on the real device.
class ViewConfigTest : public Kx::Test::EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    if (HasFatalFailure()) return;
    WriteResource("config/views/night.json", R"({"view": {"ground_color": "#000000ff"}})");
    m_engine = CreateEngine();
    ASSERT_TRUE(m_engine);
    m_texturesRequested = m_files->RequestedNames().size();
  }

  // The names the resource proxy was asked for since the engine was made.
  std::vector<std::string> ConfigRequests() const {
    std::vector<std::string> names = m_files->RequestedNames();
    return std::vector<std::string>(names.begin() + m_texturesRequested, names.end());
  }

  std::shared_ptr<KxMapEngine> m_engine;
  size_t m_texturesRequested = 0;
};

std::string Ground(const std::shared_ptr<IKxMapEngine::Conf>& handle) {
  return *KxMapEngine::ConfImpl::Open(handle)->GetParam<std::string>("view.ground_color");
}

TEST_F(ViewConfigTest, DefaultViewConfigurationsAreIndependent) {
  auto first = m_engine->GetDefaultConfig();
  auto second = m_engine->GetDefaultConfig();
  auto conf = KxMapEngine::ConfImpl::Open(first);
  ASSERT_TRUE(conf);
  EXPECT_TRUE(*conf->GetParam<bool>("traffic_rules.drive_right_side"));
  EXPECT_EQ(*conf->GetParam<double>("scalebar.text_y"), 11);

  EXPECT_TRUE(m_engine->AddConfig(first, Bytes(R"({"view": {"ground_color": "#112233ff"}})")));
  EXPECT_EQ(Ground(first), "#112233ff");
  EXPECT_EQ(Ground(second), "#ebe6dcff");
  EXPECT_FALSE(m_engine->AddConfig(std::shared_ptr<IKxMapEngine::Conf>(), Bytes("{}")));
}

// A handle's configuration is made when it is first opened, one for all
// while something uses it. Without a document merged it is let go once
// nothing uses it, and the next opening makes the built-in defaults again,
// with the values views set: a handle that outlives the engine whose views
// used it holds no configuration, only those values. Once a document was
// merged it lives as long as the handle.
TEST_F(ViewConfigTest, AHandleKeepsItsConfigurationWhileUsedOrOnceChanged) {
  const auto showsCar = [](const std::shared_ptr<IKxMapEngine::Conf>& handle) {
    return *KxMapEngine::ConfImpl::Open(handle)->GetParam<bool>("view.defaults.show_car");
  };
  auto handle = m_engine->GetDefaultConfig();
  const std::weak_ptr<KxMapConf> unused = KxMapEngine::ConfImpl::Open(handle);
  EXPECT_TRUE(unused.expired());

  std::shared_ptr<KxMapEngine> engine = CreateEngine();
  ASSERT_TRUE(engine);
  const IKxMapEngine::View* first = engine->CreateView(handle, 0, 0, 64, 64, 160, 1);
  const IKxMapEngine::View* second = engine->CreateView(handle, 0, 0, 64, 64, 160, 1);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(engine->TileCacheCount(), 1u) << "the views of one handle share their tiles";
  const std::weak_ptr<KxMapConf> used = KxMapEngine::ConfImpl::Open(handle);
  EXPECT_FALSE(used.expired());
  engine->UpdateAndRender(0.016f);
  engine.reset();
  EXPECT_TRUE(used.expired()) << "let go with the engine";
  EXPECT_TRUE(showsCar(handle));

  // Set through a view: the configuration still goes with the engine, the
  // value is kept for the next engine's views.
  engine = CreateEngine();
  const IKxMapEngine::View* view = engine->CreateView(handle, 0, 0, 64, 64, 160, 1);
  ASSERT_TRUE(view);
  ASSERT_TRUE(engine->SetBool(view, IKxMapEngine::eParameterBool_ShowCar, false));
  engine->EnableRasterType(view, IKxMapEngine::eRasterEnable_Aerial);
  engine->UpdateAndRender(0.016f);
  const std::weak_ptr<KxMapConf> set = KxMapEngine::ConfImpl::Open(handle);
  engine.reset();
  EXPECT_TRUE(set.expired()) << "let go with the engine";
  EXPECT_FALSE(showsCar(handle));
  EXPECT_TRUE(*KxMapEngine::ConfImpl::Open(handle)->GetParam<bool>("view.defaults.show_aerial_photos"));
  engine = CreateEngine();
  const IKxMapEngine::View* again = engine->CreateView(handle, 0, 0, 64, 64, 160, 1);
  ASSERT_TRUE(again);
  bool shown = true;
  EXPECT_TRUE(engine->GetBool(again, IKxMapEngine::eParameterBool_ShowCar, shown));
  EXPECT_FALSE(shown);

  // Changed by a document while nothing used it.
  auto merged = m_engine->GetDefaultConfig();
  EXPECT_TRUE(m_engine->AddConfig(merged, Bytes(R"({"view": {"ground_color": "#112233ff"}})")));
  EXPECT_EQ(Ground(merged), "#112233ff");
}

// What a host learns of the mistakes in its documents: a text that is not
// JSON is refused whole; a misspelt key is merged and named; a value of
// another type is not merged and named with both types.
TEST_F(ViewConfigTest, MistakesInHostDocumentsAreReported) {
  struct Case {
    const char* document;
    bool result;
    const char* line;
    const char* ground;  // "view.ground_color" afterwards
  };
  const Case cases[] = {
      {R"({"view": {"ground_color": "#112233ff", "default_zoom": 5)", false,
       "Error(KxMapConf): KxMapConf::ExtendFromJSON: the view document given as text: not a JSON document, it ends "
       "at line 1, column 57 (byte 56) with 2 braces, brackets or quotes still open; nothing merged",
       "#ebe6dcff"},
      {R"({"view": {"ground_color": "#112233ff"}}, "vehicle": {"model_scale": 5}})", false,
       "the view document given as text: text after the document's end at line 1, column 40 (byte 39)", "#ebe6dcff"},
      {"null", false, "the view document given as text: the document is null, not an object", "#ebe6dcff"},
      {R"json({"view": {"ground_color": "rgb(17, 34, 51)"}})json", true,
       "the view document given as text: \"view.ground_color\" cannot be \"rgb(17, 34, 51)\": it takes a colour",
       "#ebe6dcff"},
      {R"({"view": {"ground_color": "#112233ff", "ground_colour": "#445566ff"}})", true,
       "\"view.ground_colour\" is not a key of the built-in document; merged as given", "#112233ff"},
      {R"({"view": {"ground_color": 7}})", true,
       "\"view.ground_color\" is a string in the built-in document, not a number; not merged", "#ebe6dcff"},
  };
  for (const Case& c : cases) {
    auto handle = m_engine->GetDefaultConfig();
    LogCapture log;
    EXPECT_EQ(m_engine->AddConfig(handle, Bytes(c.document)), c.result) << c.document;
    EXPECT_EQ(log.Count(c.line), 1u) << c.document;
    EXPECT_EQ(Ground(handle), c.ground) << c.document;
  }
}

// A number a document merges into a live view, directly or queued on the
// view, is held to the range the view's own setter holds it to, with one
// warning naming the key and the value; the rest of the document merges.
TEST_F(ViewConfigTest, ADocumentsNumbersKeepTheRangesOfTheViewsSetters) {
  struct Case {
    const char* document;  // the member of "view" or "vehicle" it sets
    const char* key;
    IKxMapEngine::eParameterDouble parameter;
    double held;
  };
  const Case cases[] = {
      {R"("view": {"default_eye_distance": 0})", "view.default_eye_distance", IKxMapEngine::eParameterDouble_EyeDistance,
       0.01},
      {R"("view": {"default_eye_distance": -3})", "view.default_eye_distance",
       IKxMapEngine::eParameterDouble_EyeDistance, 0.01},
      {R"("view": {"defaults": {"lod_bias": 1000}})", "view.defaults.lod_bias", IKxMapEngine::eParameterDouble_LodBias,
       8},
      {R"("view": {"overlay_alpha": 5})", "view.overlay_alpha", IKxMapEngine::eParameterDouble_OverlayAlpha, 1},
      {R"("view": {"overlay_alpha": "5"})", "view.overlay_alpha", IKxMapEngine::eParameterDouble_OverlayAlpha, 1},
      {R"("view": {"default_declination_2d": 400})", "view.default_declination_2d",
       IKxMapEngine::eParameterDouble_Declination2D, 0},
      {R"("view": {"default_vertical_offset": 50})", "view.default_vertical_offset",
       IKxMapEngine::eParameterDouble_VerticalOffset, 1},
      {R"("vehicle": {"model_scale": -1e300})", "vehicle.model_scale", IKxMapEngine::eParameterDouble_VehicleModelScale,
       0},
  };
  for (const bool queued : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.document) + (queued ? ", queued on the view" : ""));
      auto handle = m_engine->GetDefaultConfig();
      const IKxMapEngine::View* view = m_engine->CreateView(handle, 0, 0, 64, 64, 160, 1);
      ASSERT_TRUE(view);
      const std::string document = std::string("{") + c.document + R"(, "scalebar": {"text_y": 3}})";
      LogCapture log;
      if (queued) {
        m_engine->ViewIdToCanvas(view)->Reconfigure(std::make_shared<std::vector<char>>(Bytes(document)));
        m_engine->UpdateAndRender(0.016f);
      } else {
        EXPECT_TRUE(m_engine->AddConfig(handle, Bytes(document)));
      }
      EXPECT_EQ(log.Count(std::string("\"") + c.key + "\" takes "), 1u);
      double value = -1;
      EXPECT_TRUE(m_engine->GetDouble(view, c.parameter, value));
      EXPECT_EQ(value, c.held);
      EXPECT_EQ(*KxMapEngine::ConfImpl::Open(handle)->GetParam<double>("scalebar.text_y"), 3);
      EXPECT_TRUE(m_engine->DeleteView(view));
    }
  }
  // Each element of the per-level declination.
  auto handle = m_engine->GetDefaultConfig();
  const IKxMapEngine::View* view = m_engine->CreateView(handle, 0, 0, 64, 64, 160, 1);
  ASSERT_TRUE(view);
  EXPECT_TRUE(m_engine->AddConfig(handle, Bytes(R"({"view": {"default_declination_3d": [-20, 30, -95]}})")));
  std::vector<std::pair<int, double>> levels;
  EXPECT_TRUE(m_engine->GetDoubleArray(view, IKxMapEngine::eParameterDouble_Declination3D, levels));
  ASSERT_GE(levels.size(), 3u);
  EXPECT_EQ(levels[0].second, -20);
  EXPECT_EQ(levels[1].second, 0);
  EXPECT_EQ(levels[2].second, -90);
}

TEST_F(ViewConfigTest, NamedFilesMergeFromTheResourceDirectory) {
  auto handle = m_engine->GetDefaultConfig();
  EXPECT_TRUE(m_engine->AddConfig(handle, std::string("views/night.json")));
  EXPECT_EQ(Ground(handle), "#000000ff");
  EXPECT_FALSE(m_engine->AddConfig(handle, std::string("missing.json")));
  EXPECT_EQ(ConfigRequests(), (std::vector<std::string>{"config/views/night.json", "config/missing.json"}));
  // A file that is not a document is refused as its text is, named.
  WriteResource("config/host-view.json", "{\"view\": {\n  \"ground_color\": \"#ff0000ff\"\n  \"default_zoom\": 5}}");
  LogCapture log;
  EXPECT_FALSE(m_engine->AddConfig(handle, std::string("host-view.json")));
  EXPECT_TRUE(log.Contains("KxMapConf::ExtendFromJSON: config/host-view.json: not a JSON document, fault at line 3, "
                           "column 3 (byte 43); nothing merged"));
  EXPECT_EQ(Ground(handle), "#000000ff");
  WriteResource("config/host-view.json", R"({"view": {"ground_color": "light grey"}})");
  EXPECT_TRUE(m_engine->AddConfig(handle, std::string("host-view.json")));
  EXPECT_TRUE(log.Contains("config/host-view.json: \"view.ground_color\" cannot be \"light grey\""));
  EXPECT_FALSE(m_engine->AddConfig(std::shared_ptr<IKxMapEngine::Conf>(), std::string("views/night.json")));
}

TEST_F(ViewConfigTest, NamesThatLeaveTheResourceDirectoryAreRefused) {
  WriteResource("night.json", R"({"view": {"ground_color": "#ff0000ff"}})");
  auto handle = m_engine->GetDefaultConfig();
  for (const std::string& name : {std::string("../night.json"), std::string("views\\..\\..\\night.json"),
                                  std::string("http://host/night.json")}) {
    LogCapture log;
    EXPECT_FALSE(m_engine->AddConfig(handle, name)) << name;
    EXPECT_TRUE(log.Contains("refused configuration")) << name;
  }
  EXPECT_EQ(Ground(handle), "#ebe6dcff");
  EXPECT_TRUE(ConfigRequests().empty());
}

TEST_F(ViewConfigTest, NoResourceProxy) {
  m_engine->SetProxyFactory(std::make_shared<NullProxyFactory>());
  LogCapture log;
  EXPECT_FALSE(m_engine->AddConfig(m_engine->GetDefaultConfig(), std::string("views/night.json")));
  EXPECT_TRUE(log.Contains("LogLevel_Warning(KxMapEngine): KxMapEngine::AddConfig() Invalid resource proxy"));
}

}  // namespace
