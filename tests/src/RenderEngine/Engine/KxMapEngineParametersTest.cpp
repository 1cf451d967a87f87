/*
 * Drives the engine's parameter, binary, raster, event and annotation calls against one view and
 * checks both their effect and the moment it appears. Some calls act at once, such as the typed
 * setters, while others are queued and run only when the engine updates. Tests of queued calls
 * therefore often look twice, first that nothing has changed after the call, then, after a frame,
 * that the change is there. Results are read back through the engine's getters, or straight from
 * the view's canvas, its configuration document, the log or the render-package queue.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "RenderEngine/Builders/KxMapBillboardIconBuilder.h"
#include "RenderEngine/Builders/KxMapRenderPackage.h"
#include "RenderEngine/Camera/KxMapCameraManager.h"
#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Culling/KxMapBaseCullSystem.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "RenderEngine/Engine/KxMapEngine.h"
#include "RenderEngine/Engine/KxMapTileCache.h"
#include "RenderEngine/Proxy/KxMapTextureLoader.h"
#include "RenderEngine/Gpu/KxMapTextureLoaderQueue.h"
#include "RenderEngine/Overlays/KxMapBreadcrumbTrail.h"
#include "RenderEngine/Proxy/KxMapBillboard.h"
#include "RenderEngine/Proxy/KxMapTileRouteProxy.h"
#include "support/LogCapture.h"
#include "support/ReplayRouteProxy.h"
#include "support/ViewFixture.h"

using Kx::Test::LogCapture;
using Kx::Test::TopicLevelScope;
using Kx::Test::ViewFixture;
using Blob = std::vector<unsigned char>;
using Pairs = std::vector<std::pair<int, double>>;
using View = IKxMapEngine::View;

namespace {

// The eight bytes that open a breadcrumb blob. The tests below treat byte 2 as part of the magic,
// byte 4 as the version, bytes 5 and 7 as reserved, and byte 6 as the parameter type, which is 0
// here and 1 in the header of type 1.
const Blob kHeader = {0x41, 0x41, 0x52, 0x44, 0x01, 0x00, 0x00, 0x00};

// A package that is nothing but itself, to follow through the queue.
class MarkerPackage : public KxMapRenderPackage {
 public:
  // The tests follow this package by its identity alone, so delivery has nothing to do and reports
  // success.
  bool Deliver() override { return true; }
  uint32_t Count() override { return 0; }
};

// Gives each test one view made from the engine's default configuration, with the canvas behind
// it. Tests that need a second view make it themselves.
class KxMapEngineParametersTest : public ViewFixture {
 protected:
  void SetUp() override {
    ViewFixture::SetUp();
    // A fatal failure in the base set-up only returns from that function, so without this check
    // the lines below would go on with an engine that may not exist.
    if (HasFatalFailure()) return;
    m_conf = m_engine->GetDefaultConfig();
    m_view = MakeView(m_conf);
    ASSERT_TRUE(m_view);
    m_canvas = m_engine->ViewIdToCanvas(m_view);
  }

  // The document the view was made with, so that a test can read by key what a setter wrote there.
  KxMapConf& Configuration() { return *KxMapEngine::ConfImpl::Open(m_conf); }

  // The view's breadcrumb records of the positions (i, 2i, 3i) for i below n.
  static Blob Records(int n) {
    Blob records;
    for (int i = 0; i < n; ++i) {
      // Three doubles make a record of 24 bytes, so Records(2) is 48 bytes holding (0, 0, 0) and
      // (1, 2, 3).
      const double values[3] = {double(i), 2.0 * i, 3.0 * i};
      const unsigned char* bytes = reinterpret_cast<const unsigned char*>(values);
      // The doubles are copied as they lie in memory, so the expected bytes have the machine's own
      // byte order.
      records.insert(records.end(), bytes, bytes + sizeof(values));
    }
    return records;
  }

  // Fills the trail directly, past SetBinary and the queue, so the records can be read back
  // without a frame in between.
  void SetTrail(const std::shared_ptr<KxMapCanvas>& canvas, int n) {
    const Blob records = Records(n);
    canvas->GetBreadcrumbTrail()->SetData(records.begin(), records.end());
  }

  // Reads at once, without running a frame, so a test can see the trail while a queued call still
  // waits.
  Blob GetBinary(const View* view) {
    Blob out;
    EXPECT_TRUE(m_engine->GetBinary(view, IKxMapEngine::eParameterBinary_BreadcrumbData, out));
    return out;
  }

  // A package without billboards: only its destination matters to the tests that clear icons from
  // the queue.
  std::shared_ptr<KxMapBillboardIconBuilder> IconPackage(KxMapBillboardIconBuilder::eDestination destination) {
    std::weak_ptr<Kx::Graphics::RenderInterface> device = m_device;
    return std::make_shared<KxMapBillboardIconBuilder>(device, nullptr, destination,
                                                       std::make_shared<KxMapBillboardIconBuilder::Billboards>(),
                                                       nullptr, false);
  }

  // Empties the render-package queue into a list.
  std::vector<std::shared_ptr<KxMapRenderPackage>> Drain() {
    // The list keeps the order in which the packages are popped, which the tests compare, and the
    // queue is empty afterwards.
    std::vector<std::shared_ptr<KxMapRenderPackage>> packages;
    while (auto package = m_engine->GetRenderPackageQueue()->pop()) packages.push_back(*package);
    return packages;
  }

  // Runs the queued calls and moves the view's clock on by a thirtieth of a second, so thirty
  // calls make one second.
  void Frame() { m_engine->Update(1.0f / 30); }

  std::shared_ptr<IKxMapEngine::Conf> m_conf;
  const View* m_view = nullptr;
  std::shared_ptr<KxMapCanvas> m_canvas;
};

TEST_F(KxMapEngineParametersTest, GetBinaryGivesTheHeaderAndTheTrailsRecords) {
  // An empty trail still gives a blob, the header without records.
  EXPECT_EQ(GetBinary(m_view), kHeader);

  SetTrail(m_canvas, 3);
  Blob expected = kHeader;
  const Blob records = Records(3);
  expected.insert(expected.end(), records.begin(), records.end());
  const Blob blob = GetBinary(m_view);
  // Eight header bytes and three records of 24 make 80.
  EXPECT_EQ(blob.size(), 8u + 24u * 3);
  EXPECT_EQ(blob, expected);

  // Another type: its header alone, and false.
  Blob other = {9, 9, 9};
  // The refusal still writes to the output: the three nines are replaced by a header whose byte 6
  // names the type asked for.
  EXPECT_FALSE(m_engine->GetBinary(m_view, IKxMapEngine::eParameterBinary(1), other));
  EXPECT_EQ(other, (Blob{0x41, 0x41, 0x52, 0x44, 0x01, 0x00, 0x01, 0x00}));

  // An unknown view leaves out alone.
  Blob untouched = {7};
  // The value 99 is no view's handle, so the engine has to look it up and must not follow it as a
  // pointer.
  EXPECT_FALSE(m_engine->GetBinary(reinterpret_cast<const View*>(99), IKxMapEngine::eParameterBinary_BreadcrumbData,
                                   untouched));
  EXPECT_EQ(untouched, Blob{7});
}

TEST_F(KxMapEngineParametersTest, SetBinaryRefusesABadHeaderAndChangesNothing) {
  // The view starts with one record, so a refused blob that was taken in part, or that cleared the
  // trail, would show in the comparison at the end.
  SetTrail(m_canvas, 1);
  const Blob before = GetBinary(m_view);
  Blob valid = kHeader;
  const Blob records = Records(2);
  valid.insert(valid.end(), records.begin(), records.end());

  const struct {
    const char* what;
    size_t byte;
    unsigned char value;
  } cases[] = {{"magic", 2, 'X'}, {"version 2", 4, 2}, {"reserved byte 5", 5, 1}, {"another type", 6, 1},
               {"reserved byte 7", 7, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Blob blob = valid;
    // One byte of an otherwise valid blob changes in each case, so the refusal can only come from
    // that byte.
    blob[c.byte] = c.value;
    EXPECT_FALSE(m_engine->SetBinary(m_view, IKxMapEngine::eParameterBinary_BreadcrumbData, blob));
  }
  // Seven bytes, one short of a whole header.
  EXPECT_FALSE(m_engine->SetBinary(m_view, IKxMapEngine::eParameterBinary_BreadcrumbData, Blob(valid.begin(),
                                                                                                valid.begin() + 7)));
  // A valid header of a type without a payload meaning.
  Blob typeOne = valid;
  // Here the header and the parameter agree on type 1, so the refusal is of the type itself and
  // not of a mismatch between the two.
  typeOne[6] = 1;
  EXPECT_FALSE(m_engine->SetBinary(m_view, IKxMapEngine::eParameterBinary(1), typeOne));
  // A record that is not a finite position on the grid refuses the whole blob.
  for (double bad : {std::nan(""), HUGE_VAL, -1.0}) {
    Blob blob = valid;
    // Offset 32 is the first double of the second record. The first record stays valid, so this
    // also catches a reader that takes records up to the bad one.
    std::memcpy(&blob[8 + 24], &bad, sizeof bad);
    EXPECT_FALSE(m_engine->SetBinary(m_view, IKxMapEngine::eParameterBinary_BreadcrumbData, blob)) << bad;
  }
  // An accepted blob shows only after an update. Without this frame the comparison would pass even
  // if one of the blobs had been queued by mistake.
  Frame();
  EXPECT_EQ(GetBinary(m_view), before);
}

TEST_F(KxMapEngineParametersTest, ABlobOfOneViewRestoresItsTrailInAnotherAtTheNextUpdate) {
  SetTrail(m_canvas, 4);
  const View* other = MakeView(m_engine->GetDefaultConfig());
  {
    Blob blob = GetBinary(m_view);
    EXPECT_TRUE(m_engine->SetBinary(other, IKxMapEngine::eParameterBinary_BreadcrumbData, blob));
    // The caller's blob goes before the queued call runs.
    std::fill(blob.begin(), blob.end(), 0);
  }
  // The call has been accepted but not run, so the other trail is still empty.
  EXPECT_EQ(GetBinary(other), kHeader);
  Frame();
  // The records arrive whole although the caller's bytes were zeroed and freed before the frame,
  // so the queued call must hold a copy of its own.
  EXPECT_EQ(GetBinary(other), GetBinary(m_view));
}

TEST_F(KxMapEngineParametersTest, OnlyWholeRecordsOfAPayloadAreRead) {
  // The extra bytes run up to 23, the longest tail that is still short of a record. With 23 the
  // payload is 71 bytes, which holds two whole records and drops the rest.
  for (size_t extra : {0, 5, 23}) {
    SCOPED_TRACE(extra);
    // Each round starts from an empty trail, so the size checked below comes from this round's
    // blob alone.
    m_canvas->GetBreadcrumbTrail()->Clear();
    Blob blob = kHeader;
    const Blob records = Records(2);
    blob.insert(blob.end(), records.begin(), records.end());
    blob.insert(blob.end(), extra, 0xEE);
    EXPECT_TRUE(m_engine->SetBinary(m_view, IKxMapEngine::eParameterBinary_BreadcrumbData, blob));
    Frame();
    EXPECT_EQ(GetBinary(m_view).size(), 8u + 48u);
  }
  // The header alone is an empty trail: taken, and it adds nothing.
  EXPECT_TRUE(m_engine->SetBinary(m_view, IKxMapEngine::eParameterBinary_BreadcrumbData, kHeader));
  Frame();
  // The two records of the last round are still there, so an empty payload does not clear the
  // trail.
  EXPECT_EQ(GetBinary(m_view).size(), 8u + 48u);
}

TEST_F(KxMapEngineParametersTest, AnEmptyTrailRoundTrips) {
  const View* other = MakeView(m_engine->GetDefaultConfig());
  const Blob empty = GetBinary(m_view);
  ASSERT_EQ(empty, kHeader);
  EXPECT_TRUE(m_engine->SetBinary(other, IKxMapEngine::eParameterBinary_BreadcrumbData, empty));
  Frame();
  EXPECT_EQ(GetBinary(other), kHeader);
  // A header alone of another type is still refused.
  Blob typeOne = kHeader;
  typeOne[6] = 1;
  EXPECT_FALSE(m_engine->SetBinary(other, IKxMapEngine::eParameterBinary(1), typeOne));
}

TEST_F(KxMapEngineParametersTest, TypedParametersActAtOnce) {
  for (bool value : {false, true}) {
    // The flag starts as the opposite of the expected value, so a getter that returned true
    // without writing would be caught.
    bool flag = !value;
    EXPECT_TRUE(m_engine->SetBool(m_view, IKxMapEngine::eParameterBool_EnglishUnits, value));
    EXPECT_TRUE(m_engine->GetBool(m_view, IKxMapEngine::eParameterBool_EnglishUnits, flag));
    EXPECT_EQ(flag, value);
  }

  bool untouched = true;
  // Indices the engine does not know, one of them negative, are refused and leave the output as it
  // was.
  EXPECT_FALSE(m_engine->GetBool(m_view, IKxMapEngine::eParameterBool(28), untouched));
  EXPECT_FALSE(m_engine->GetBool(m_view, IKxMapEngine::eParameterBool(-1), untouched));
  EXPECT_TRUE(untouched);

  double value = 0;
  EXPECT_TRUE(m_engine->SetDouble(m_view, IKxMapEngine::eParameterDouble_LodBias, 1.5));
  EXPECT_TRUE(m_engine->GetDouble(m_view, IKxMapEngine::eParameterDouble_LodBias, value));
  // 1.5 has an exact binary form, so the comparison needs no tolerance.
  EXPECT_EQ(value, 1.5);
  // The declination per level is an array, not a single value.
  EXPECT_FALSE(m_engine->GetDouble(m_view, IKxMapEngine::eParameterDouble_Declination3D, value));
  EXPECT_FALSE(m_engine->GetDouble(m_view, IKxMapEngine::eParameterDouble(14), value));

  const View* gone = reinterpret_cast<const View*>(99);
  EXPECT_FALSE(m_engine->SetBool(gone, IKxMapEngine::eParameterBool_EnglishUnits, true));
  EXPECT_FALSE(m_engine->GetDouble(gone, IKxMapEngine::eParameterDouble_LodBias, value));
}

TEST_F(KxMapEngineParametersTest, DoubleArraysAreReadAndWrittenByElement) {
  const auto declination = IKxMapEngine::eParameterDouble_Declination3D;
  // One pair is there beforehand to show that the getter appends: it stays in front, the 17
  // elements with indices 0 to 16 follow, and element 0 is therefore at levels[1].
  Pairs levels = {{-1, 0}};
  EXPECT_TRUE(m_engine->GetDoubleArray(m_view, declination, levels));
  ASSERT_EQ(levels.size(), 18u);  // appended
  EXPECT_EQ(levels[1], std::make_pair(0, -20.0));
  EXPECT_EQ(levels.back(), std::make_pair(16, -65.0));

  // An empty list writes nothing and counts as a failure.
  EXPECT_FALSE(m_engine->SetDoubleArray(m_view, declination, {}));

  // A negative index sets the 3D declination directly, writing no key, in
  // its turn among the camera calls of the next frame.
  EXPECT_TRUE(m_engine->SetDoubleArray(m_view, declination, {{-1, -50}}));
  m_engine->Update(0.1f);
  KxMapCameraManager& camera = *m_canvas->CameraManager();
  EXPECT_EQ(camera.GetTargetDeclination(IKxMapEngine::eRenderingMode_3D), -50);
  EXPECT_TRUE(camera.DeclinationTestFlg());
  // The key still holds -20, so the -50 went to the camera without passing through the document.
  EXPECT_EQ(Configuration().GetParam<double>("view.default_declination_3d.0").Get(), -20);

  // Writing stops at the first element the document lacks.
  EXPECT_FALSE(m_engine->SetDoubleArray(m_view, declination, {{0, -25}, {40, -30}, {1, -31}}));
  EXPECT_EQ(Configuration().GetParam<double>("view.default_declination_3d.0").Get(), -25);
  // Element 0 was written before the missing element 40 stopped the loop. Element 1 comes after it
  // in the list, so it keeps -27 and never becomes -31.
  EXPECT_EQ(Configuration().GetParam<double>("view.default_declination_3d.1").Get(), -27);

  Pairs none;
  // A parameter with a single value is refused here and nothing is appended, the counterpart of
  // GetDouble refusing the declination array.
  EXPECT_FALSE(m_engine->GetDoubleArray(m_view, IKxMapEngine::eParameterDouble_LodBias, none));
  EXPECT_TRUE(none.empty());
}

TEST_F(KxMapEngineParametersTest, OffsetsAnimateTheCameraTowardsTheNewValue) {
  KxMapCameraManager& camera = *m_canvas->CameraManager();
  // Ten seconds let any movement left from making the view run out. Otherwise the camera could
  // already be animating and the last check would prove nothing.
  m_engine->Update(10);
  ASSERT_FALSE(camera.IsAnimating());
  EXPECT_TRUE(m_engine->SetDouble(m_view, IKxMapEngine::eParameterDouble_VerticalOffset, 0.25));
  // No frame has run since the call, so the animation starts within it.
  EXPECT_TRUE(camera.IsAnimating());
}

TEST_F(KxMapEngineParametersTest, TheTransitionTimeIsZeroUpToTheFloatEpsilon) {
  // 1e-9 is below the float epsilon of about 1.2e-7 and is stored as exactly 0. The value 0.5 is
  // exact both as float and as double, so it can be compared without tolerance.
  for (const auto& c : std::vector<std::pair<float, double>>{{0.0f, 0.0}, {1e-9f, 0.0}, {0.5f, 0.5}}) {
    SCOPED_TRACE(c.first);
    EXPECT_TRUE(m_engine->SetTransitionTime(m_view, c.first));
    EXPECT_EQ(Configuration().GetParam<double>("view.default_blend_time").Get(), c.second);
  }
  EXPECT_FALSE(m_engine->SetTransitionTime(reinterpret_cast<const View*>(99), 1));
}

TEST_F(KxMapEngineParametersTest, TheLabelRejectionListReachesTheCullSystemAtTheNextUpdate) {
  const std::vector<std::string> rejected = {"Main St", "Exit 4"};
  EXPECT_TRUE(m_engine->SetStringList(m_view, IKxMapEngine::eParameterString_LabelRejectionList, rejected));
  EXPECT_TRUE(m_canvas->CullSystem()->GetRejectionStrings().empty());
  Frame();
  EXPECT_EQ(m_canvas->CullSystem()->GetRejectionStrings(), rejected);
  // Other lists are ignored.
  EXPECT_TRUE(m_engine->SetStringList(m_view, IKxMapEngine::eParameterString(1), {}));
  Frame();
  // The list sent was empty, so had it been taken for the rejection list, the two strings would be
  // gone.
  EXPECT_EQ(m_canvas->CullSystem()->GetRejectionStrings(), rejected);
}

TEST_F(KxMapEngineParametersTest, RasterModesReloadOnlyDataNotShownBefore) {
  // The reload messages are counted from the log, so their topic has to be let through at info
  // level.
  TopicLevelScope level("KxMapViewingAlgorithm", Kx::Foundation::LogLevel_Info);
  // The steps run on one view and their order matters. Road reloads when it first follows aerial,
  // but not when it returns after none. Aerial, silent as the first step, reloads once road has
  // been shown.
  const struct {
    IKxMapEngine::eRasterEnable mode;
    const char* reloaded;  // empty: nothing
  } steps[] = {{IKxMapEngine::eRasterEnable_Aerial, ""},
               {IKxMapEngine::eRasterEnable_Road, "Raster Road Data"},
               {IKxMapEngine::eRasterEnable_None, ""},
               {IKxMapEngine::eRasterEnable_Road, ""},
               {IKxMapEngine::eRasterEnable_Aerial, "Aerial Data"}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.mode);
    // A new capture for each step starts the count at zero.
    LogCapture log;
    m_engine->EnableRasterType(m_view, step.mode);
    Frame();
    const size_t reloads = log.Count("Reloading tile data");
    if (*step.reloaded) {
      // The total is checked as well as the name, so a second reload of some other data would fail
      // the step.
      EXPECT_EQ(reloads, 1u);
      EXPECT_TRUE(log.Contains(std::string("Reloading tile data ") + step.reloaded));
    } else {
      EXPECT_EQ(reloads, 0u);
    }
    EXPECT_EQ(m_canvas->GetRasterState(), step.mode);
  }
}

TEST_F(KxMapEngineParametersTest, ARasterModeShowsItsKeyAndHidesTheOthers) {
  const char* keys[] = {"view.defaults.show_aerial_photos", "view.defaults.show_raster_road",
                        "view.defaults.show_terrain_aerial", "view.defaults.show_terrain_raster_road",
                        "view.defaults.show_heightmap_as_raster"};
  const struct {
    IKxMapEngine::eRasterEnable mode;
    int shown;  // index into keys, -1 for none
  } cases[] = {{IKxMapEngine::eRasterEnable_AerialWithLabels, 1},
               {IKxMapEngine::eRasterEnable_Road, 1},
               {IKxMapEngine::eRasterEnable_TerrainAerialWithLabels, 2},
               {IKxMapEngine::eRasterEnable_HeightmapAsRaster, 4},
               {IKxMapEngine::eRasterEnable_None, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    m_engine->EnableRasterType(m_view, c.mode);
    Frame();
    for (int key = 0; key < 5; ++key) {
      // Each key is checked, shown or not. An index of -1 equals none of them, so for the last
      // case all five must be false.
      EXPECT_EQ(Configuration().GetParam<bool>(keys[key]).Get(), key == c.shown) << keys[key];
    }
  }
}

TEST_F(KxMapEngineParametersTest, AnEventTheViewDoesNotHandleIsLoggedWhenItRuns) {
  TopicLevelScope level("KxMapCanvas", Kx::Foundation::LogLevel_Error);
  LogCapture log;
  // The view exists, so the call is accepted. Whether the event means anything is found out only
  // when the queue runs.
  EXPECT_TRUE(m_engine->Notify(m_view, IKxMapEngine::eEvent(5)));
  EXPECT_FALSE(log.Contains("invalid client event"));
  Frame();
  EXPECT_EQ(log.Count("KxMapEngine::NotifyEngine: invalid client event!"), 1u);
  EXPECT_TRUE(m_engine->Notify(m_view, IKxMapEngine::eEvent(14)));
  Frame();
  EXPECT_EQ(log.Count("KxMapEngine::NotifyEngine: invalid client event!"), 2u);
  // An unknown view: false, and nothing logged.
  log.Clear();
  EXPECT_FALSE(m_engine->Notify(reinterpret_cast<const View*>(99), IKxMapEngine::eEvent_ReloadTraffic));
  EXPECT_TRUE(log.Texts().empty());
}

// Both resets drop the uploads waiting to be cleared; only the first starts
// the tile selection from nothing.
TEST_F(KxMapEngineParametersTest, ResetsDropWaitingUploadsAndTheFirstBuriesTheTiles) {
  const struct {
    IKxMapEngine::eEvent event;
    bool buried;
  } cases[] = {{IKxMapEngine::eEvent_Reset, true}, {IKxMapEngine::eEvent_ResetAndReloadAnnotations, false}};
  // The loader belongs to the engine, so a reset sent to one view empties a queue that is not the
  // view's own.
  KxMapTextureLoader& loader = *m_engine->GetTextureLoader();
  for (const auto& c : cases) {
    // Uploads queued before this round are pumped out first, so that the one made below is the
    // only one counted.
    SCOPED_TRACE(c.event);
    while (loader.GetQueue()->PendingLoads() > 0) loader.Pump();
    const uint8_t pixel[4] = {1, 2, 3, 4};
    auto waiting = loader.AsyncLoad(pixel, 4, 1, 1, Kx::Graphics::eColorFormat_RGBA, false,
                                    Kx::Graphics::eSamplerAddressMode_Clamp, true, eTileDataType_End);
    auto tile = PutTile(*m_canvas->TileCache(), Kx::math::QuadCoord(0u, 0u, 1u));
    EXPECT_TRUE(m_engine->Notify(m_view, c.event));
    // Notify has only queued the reset, so the upload still waits.
    EXPECT_EQ(loader.GetQueue()->PendingLoads(), 1u);
    // The queued event alone: a whole Update would also prune the tile, which
    // the view does not show.
    m_engine->ProcessEventQueue();
    EXPECT_EQ(loader.GetQueue()->PendingLoads(), 0u);
    bool cached = false;
    // The search compares the tile itself and not its coordinate, so a new tile at the same place
    // would not pass for the old one.
    for (const auto& entry : m_canvas->TileCache()->Tiles()) cached = cached || entry.second == tile;
    EXPECT_EQ(cached, !c.buried);
  }
}

TEST_F(KxMapEngineParametersTest, ClearingBreadcrumbsEmptiesTheTrailAtTheNextUpdate) {
  SetTrail(m_canvas, 2);
  EXPECT_TRUE(m_engine->Notify(m_view, IKxMapEngine::eEvent_ClearBreadcrumbs));
  // Both records, 48 bytes, are still readable until the queued event runs.
  EXPECT_EQ(GetBinary(m_view).size(), 8u + 48u);
  Frame();
  EXPECT_EQ(GetBinary(m_view), kHeader);
}

TEST_F(KxMapEngineParametersTest, ReloadingRoutesReplaysTheHostsRoutesIntoTheView) {
  auto routes = std::make_shared<Kx::Test::ReplayRouteProxy>();
  const Kx::math::LatLonHeight a(52.0, 4.0, 0), b(52.001, 4.001, 0);
  routes->Add({"commute", "default", m_canvas->GetDefaultArrowParams("default"), {{{"", {a, b}}}}});
  // The source has to be in the factory before the view is made. The fixture's own view was made
  // without it, which is why a second one is used.
  m_factory->route = routes;
  const View* view = MakeView(m_engine->GetDefaultConfig());
  auto canvas = m_engine->ViewIdToCanvas(view);
  EXPECT_TRUE(m_engine->Notify(view, IKxMapEngine::eEvent_ReloadRoutes));
  // Neither making the view nor the notification itself brings the route in; it arrives with the
  // frame.
  EXPECT_TRUE(canvas->TileRouteProxy()->GetRoutes().empty());
  Frame();
  ASSERT_EQ(canvas->TileRouteProxy()->GetRoutes().size(), 1u);
  EXPECT_EQ(canvas->TileRouteProxy()->GetRoutes().front()->GetName(), "commute");
}

TEST_F(KxMapEngineParametersTest, ReloadingAnnotationsDropsPendingTileAnnotationIconsAtOnce) {
  TopicLevelScope level("KxMapCanvas", Kx::Foundation::LogLevel_Info);
  auto queue = m_engine->GetRenderPackageQueue();
  // Markers at both ends and a text icon package between the two annotation packages show that
  // clearing takes only the annotation icons and keeps the order of the rest.
  auto first = std::make_shared<MarkerPackage>();
  auto textIcons = IconPackage(KxMapBillboardIconBuilder::eTextIcons);
  auto last = std::make_shared<MarkerPackage>();
  // The three ways to ask are the event, the request for one view and the request for every view.
  for (auto ways : {0, 1, 2}) {
    SCOPED_TRACE(ways);
    queue->push(first);
    queue->push(IconPackage(KxMapBillboardIconBuilder::eAnnotationIcons));
    queue->push(textIcons);
    queue->push(IconPackage(KxMapBillboardIconBuilder::eAnnotationIcons));
    queue->push(last);
    LogCapture log;
    if (ways == 0) {
      EXPECT_TRUE(m_engine->Notify(m_view, IKxMapEngine::eEvent_ReloadAnnotations));
    } else if (ways == 1) {
      EXPECT_TRUE(m_engine->RequestTileAnnotations(m_view, eKxMapLayer_NoLayer));
    } else {
      m_engine->RequestTileAnnotations(eKxMapLayer_NoLayer);
    }
    // No frame has run since the request, so the packages are dropped within the call.
    EXPECT_EQ(Drain(), (std::vector<std::shared_ptr<KxMapRenderPackage>>{first, textIcons, last}));
    // One message for each of the two annotation packages that were pushed.
    EXPECT_EQ(log.Count("Cleared pending traffic annotation."), 2u);
  }
  // Another layer leaves the queue alone.
  queue->push(IconPackage(KxMapBillboardIconBuilder::eAnnotationIcons));
  EXPECT_TRUE(m_engine->RequestTileAnnotations(m_view, eKxMapLayer(2)));
  EXPECT_EQ(Drain().size(), 1u);
}

TEST_F(KxMapEngineParametersTest, RequestingAnnotationsOfEveryViewWithoutViewsStillClearsThePending) {
  ASSERT_TRUE(m_engine->DeleteView(m_view));
  // The queue is the engine's and outlives the view, so icons can still be pending when no view is
  // left to ask for them.
  m_engine->GetRenderPackageQueue()->push(IconPackage(KxMapBillboardIconBuilder::eAnnotationIcons));
  m_engine->RequestTileAnnotations(eKxMapLayer_NoLayer);
  EXPECT_TRUE(Drain().empty());
}

TEST_F(KxMapEngineParametersTest, GlyphRecoveryClearsLabelsOnceEvenWithSlotsToSpare) {
  TopicLevelScope level("KxMapCanvas", Kx::Foundation::LogLevel_Info);
  LogCapture log;
  EXPECT_TRUE(m_engine->Notify(m_view, IKxMapEngine::eEvent_RecoverGlyphs));
  // With 100 slots given there is no shortage to react to, so the clearing comes from the event
  // alone.
  m_engine->CheckGlyphSlotCount(100);
  EXPECT_EQ(log.Count("Clearing label data to recover glyph slots."), 1u);
  m_engine->CheckGlyphSlotCount(100);
  // The first check used up the request. The log was not cleared in between, so a second clearing
  // would make the count 2.
  EXPECT_EQ(log.Count("Clearing label data to recover glyph slots."), 1u);
}

// Ground above the camera lifts it at once, never leaving it under the
// ground; onto ground below it the camera comes down by the host's clock:
// from rest to rest, half way at half its second, there at its end.
TEST_F(KxMapEngineParametersTest, TheCameraRisesWithTheGroundAtOnceAndComesDownOntoItInASecond) {
  m_canvas->AdjustCameraAltitude(100, 0.5f);
  // The whole 100 is reached although only half a second was given, because a rise is not spread
  // over time.
  EXPECT_EQ(m_canvas->SmoothedElevation(), 100.0);
  m_canvas->AdjustCameraAltitude(0, 0.5f);
  // Half of the second has passed and the movement is symmetric, so the camera is half way from
  // 100 to 0. The next half second ends it at exactly 0.
  EXPECT_NEAR(m_canvas->SmoothedElevation(), 50.0, 1e-9);
  m_canvas->AdjustCameraAltitude(0, 0.5f);
  EXPECT_EQ(m_canvas->SmoothedElevation(), 0.0);
}

// With no terrain shown the ground is at 0 whatever tiles are drawn (here
// none: no raster mode, no tile under the camera), so a camera left up at
// the height of terrain switched off comes down, within a second.
TEST_F(KxMapEngineParametersTest, WithoutTerrainTheCameraComesDownToTheGround) {
  // The climb from 0 to 46 happens at once and stands in for terrain that was shown before.
  m_canvas->AdjustCameraAltitude(46, 1.0f);
  const double up = m_canvas->SmoothedElevation();
  ASSERT_EQ(up, 46.0);
  Frame();
  // After a single frame the camera must be on its way, lower than 46 but not yet down, which
  // rules out a jump to the ground.
  EXPECT_LT(m_canvas->SmoothedElevation(), up);
  EXPECT_GT(m_canvas->SmoothedElevation(), 0.0);
  // With the frame above these make thirty, the full second the descent may take.
  for (int i = 0; i < 29; ++i) Frame();
  EXPECT_EQ(m_canvas->SmoothedElevation(), 0.0);
}

TEST_F(KxMapEngineParametersTest, StyleDefaultsComeFromTheFactoryAtZoomZero) {
  const KxMapArrowParams arrows = m_canvas->GetDefaultArrowParams("default");
  // The style key is the name that was asked for, behind the prefix for route arrows.
  EXPECT_EQ(arrows.GetStyleKey(), "route_arrows.default");
}

}  // namespace
