#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "RenderEngine/Camera/KxMapCameraManager.h"
#include "RenderEngine/Camera/KxMapPickableLatLon.h"
#include "RenderEngine/Camera/KxMapPickableRoute.h"
#include "RenderEngine/Camera/KxMapPickableTile.h"
#include "RenderEngine/Config/KxMapAnnotationParams.h"
#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Gpu/KxBitmap.h"
#include "RenderEngine/Gpu/KxMapTexture.h"
#include "RenderEngine/Overlays/KxMapAnnotation2D.h"
#include "RenderEngine/Overlays/KxMapAnnotationScreen.h"
#include "RenderEngine/Overlays/KxMapAnnotationUtils.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "RenderEngine/Overlays/KxMapScreenIcon.h"
#include "RenderEngine/Proxy/KxMapTileRouteProxy.h"
#include "foundation/Math/GlobalGrid.h"
#include "foundation/Math/Wrap.h"
#include "src/RenderEngine/Proxy/RouteTestData.h"
#include "support/TestTiles.h"
#include "support/ViewFixture.h"

using Kx::math::LatLonHeight;

namespace {

// The camera's look-at point is kept in global grid units, about 1e-5 degrees.
constexpr double kGridDegrees = 2e-5;

class KxMapCanvasCameraTest : public Kx::Test::ViewFixture {
 protected:
  static constexpr unsigned kWidth = 320;
  static constexpr unsigned kHeight = 480;

  void SetUp() override {
    ViewFixture::SetUp();
    if (HasFatalFailure()) return;
    m_canvas = m_engine->ViewIdToCanvas(MakeView(m_engine->GetDefaultConfig(), kWidth, kHeight));
    ASSERT_TRUE(m_canvas);
    Frame();
  }

  void Frame(float dt = 0.1f) { m_canvas->Update(dt, ++m_frame); }
  // Frames until the camera stops moving by itself.
  void Settle() {
    for (int i = 0; i < 200 && (i == 0 || m_canvas->CameraManager()->IsAnimating()); ++i) Frame(0.5f);
    ASSERT_FALSE(m_canvas->CameraManager()->IsAnimating());
  }
  LatLonHeight LookAt() const {
    return Kx::math::DM5Position::toLatLonHeight(Kx::math::DM5Position(m_canvas->CameraManager()->GetLookAtPoint()));
  }
  // Tilts the camera nearly to the horizon: the top rows see the sky.
  void TiltToHorizon() {
    m_canvas->CameraManager()->SetDeclinationTestFlg(true);
    m_canvas->CameraManager()->SetDeclination3D(-5);
    Settle();
  }

  std::shared_ptr<KxMapCanvas> m_canvas;
  uint64_t m_frame = 0;
};

TEST_F(KxMapCanvasCameraTest, CalcRegionLeavesTheCameraWhereShowRegionOfTheBoxFlies) {
  const LatLonHeight before = LookAt();
  const float zoomBefore = m_canvas->GetZoom();
  float zoom = 0;
  double latitude = 0, longitude = 0;
  EXPECT_TRUE(m_canvas->CalcRegion(52.53, 13.38, 52.51, 13.42, 40, 80, 200, 160, zoom, latitude, longitude, false));
  Frame();
  EXPECT_FALSE(m_canvas->CameraManager()->IsAnimating());
  EXPECT_EQ(LookAt().Latitude(), before.Latitude());
  EXPECT_EQ(m_canvas->GetZoom(), zoomBefore);
  // The box's centre lies in the rectangle's centre, a little up and left
  // of the screen's.
  EXPECT_NEAR(latitude, 52.52, 0.02);
  EXPECT_NEAR(longitude, 13.40, 0.02);

  m_canvas->ShowRegion({52.53, 13.38, 52.51, 13.42, 40, 80, 200, 160});
  Settle();
  EXPECT_NEAR(m_canvas->GetZoom(), zoom, 1e-3);
  EXPECT_NEAR(LookAt().Latitude(), latitude, kGridDegrees);
  EXPECT_NEAR(LookAt().Longitude(), longitude, kGridDegrees);

  // Fitting the sides of a wide box asks for a closer camera than fitting
  // its diagonal.
  float sidesZoom = 0;
  m_canvas->CalcRegion(52.53, 13.38, 52.51, 13.42, 40, 80, 200, 160, sidesZoom, latitude, longitude, true);
  EXPECT_LT(sidesZoom, zoom);
}

// A rectangle reaching past the bottom of the screen puts its bottom edge
// below zero in the camera's bottom-up frame: the fit must not wrap it.
TEST_F(KxMapCanvasCameraTest, ARectanglePastTheScreenEdgeStillFramesTheBox) {
  m_canvas->ShowRegion({52.53, 13.38, 52.51, 13.42, 0, 400, 320, 200});
  Settle();
  EXPECT_NEAR(LookAt().Latitude(), 52.52, 0.1);
  EXPECT_NEAR(LookAt().Longitude(), 13.40, 0.1);
}

TEST_F(KxMapCanvasCameraTest, TheGroundPointUnderAPixelHasHeightZero) {
  // A raised camera: the ground under it lies at its elevation.
  m_canvas->AdjustCameraAltitude(1000, 1.0f);
  Frame();
  const auto raw = m_canvas->CameraManager()->GetTouchLatLon({160, 240});
  ASSERT_TRUE(raw);
  ASSERT_GT(raw->HeightMeters(), 100);
  const auto ground = m_canvas->GetLatLon(160, 240);
  ASSERT_TRUE(ground);
  EXPECT_EQ(ground->HeightMeters(), 0);
  EXPECT_EQ(ground->Latitude(), raw->Latitude());
  EXPECT_EQ(ground->Longitude(), raw->Longitude());

  TiltToHorizon();
  EXPECT_FALSE(m_canvas->GetLatLon(160, 0));
  EXPECT_TRUE(m_canvas->GetLatLon(160, 479));
}

TEST_F(KxMapCanvasCameraTest, LookAtAndZoomAnimateTheCamera) {
  m_canvas->SetRenderingMode(IKxMapEngine::eRenderingMode_3D);
  m_canvas->LookAt(48.2, 16.37, 30.0f);
  m_canvas->SetZoom(5.0f);
  Frame();
  EXPECT_TRUE(m_canvas->CameraManager()->IsAnimating());
  Settle();
  EXPECT_NEAR(LookAt().Latitude(), 48.2, kGridDegrees);
  EXPECT_NEAR(LookAt().Longitude(), 16.37, kGridDegrees);
  EXPECT_NEAR(m_canvas->GetZoom(), 5.0f, 1e-4);
  EXPECT_NEAR(m_canvas->Camera().GetHeading(), 30.0f, 1e-3);

  // Zooming at a pixel makes the ground under it the target at once.
  const auto tapped = m_canvas->GetLatLon(40, 400);
  ASSERT_TRUE(tapped);
  const LatLonHeight target = m_canvas->SetZoom(4.0f, 40, 400);
  EXPECT_NEAR(target.Latitude(), tapped->Latitude(), kGridDegrees);
  EXPECT_NEAR(target.Longitude(), tapped->Longitude(), kGridDegrees);
}

TEST_F(KxMapCanvasCameraTest, SmoothZoomRunsUntilEnded) {
  const float start = m_canvas->GetZoom();
  m_canvas->EndSmoothZoom();
  Frame();
  EXPECT_EQ(m_canvas->GetZoom(), start);
  m_canvas->BeginSmoothZoomOut();
  Frame();
  Frame();
  const float out = m_canvas->GetZoom();
  EXPECT_GT(out, start);
  m_canvas->EndSmoothZoom();
  Frame();
  const float stopped = m_canvas->GetZoom();
  Frame();
  EXPECT_EQ(m_canvas->GetZoom(), stopped);
  m_canvas->BeginSmoothZoomIn();
  Frame();
  EXPECT_LT(m_canvas->GetZoom(), stopped);
}

TEST_F(KxMapCanvasCameraTest, ModesAndOrientationAreTheCameraManagers) {
  m_canvas->SetRenderingMode(IKxMapEngine::eRenderingMode_2DHeadingUp);
  m_canvas->SetInteractionMode(IKxMapEngine::eInteractionMode_FollowVehicle);
  m_canvas->SetMultiTouchMode(IKxMapEngine::eMultiTouchMode(IKxMapEngine::eMultiTouchMode_Pan |
                                                            IKxMapEngine::eMultiTouchMode_Rotate));
  m_canvas->SetOrientation(IKxMapEngine::eOrientation_LandscapeLeft);
  EXPECT_EQ(m_canvas->GetRenderingMode(), IKxMapEngine::eRenderingMode_2DHeadingUp);
  EXPECT_EQ(m_canvas->GetInteractionMode(), IKxMapEngine::eInteractionMode_FollowVehicle);
  EXPECT_EQ(m_canvas->GetMultiTouchMode(), 6);
  EXPECT_EQ(m_canvas->GetOrientation(), IKxMapEngine::eOrientation_LandscapeLeft);
  EXPECT_EQ(m_canvas->CameraManager()->GetOrientation(), IKxMapEngine::eOrientation_LandscapeLeft);
}

TEST_F(KxMapCanvasCameraTest, ADragPansTheCamera) {
  const LatLonHeight before = LookAt();
  m_canvas->HandleTouchEvent(IKxMapEngine::eTouchEvent_Begin, uint64_t(1000), {160, 240}, 1.0f);
  m_canvas->HandleTouchEvent(IKxMapEngine::eTouchEvent_Move, uint64_t(1050), {160, 300}, 1.0f);
  m_canvas->HandleTouchEvent(IKxMapEngine::eTouchEvent_End, uint64_t(1100), {160, 300}, 1.0f);
  Settle();
  // Dragging the map down brings the north into view.
  EXPECT_GT(LookAt().Latitude(), before.Latitude());
}

// A flick in 2-D north-up at zoom 6, then one frame into its glide the host
// looks at a place or shows a region around it: the camera lands on what was
// asked, as on a still map.
TEST_F(KxMapCanvasCameraTest, AHostCallDuringAFlingLandsWhereItAsks) {
  const auto flickThen = [this](const std::function<Kx::math::Point3<double>()>& call) {
    m_canvas->SetRenderingMode(IKxMapEngine::eRenderingMode_2DNorthUp);
    m_canvas->SetZoom(6.0f);
    Settle();
    uint64_t ms = 5000;
    unsigned y = 100;
    m_canvas->HandleTouchEvent(IKxMapEngine::eTouchEvent_Begin, ms, {160, float(y)}, 1.0f);
    for (int i = 0; i < 10; ++i) {
      Frame(0.016f);
      m_canvas->HandleTouchEvent(IKxMapEngine::eTouchEvent_Move, ms += 16, {160, float(y += 20)}, 1.0f);
    }
    m_canvas->HandleTouchEvent(IKxMapEngine::eTouchEvent_End, ms, {160, float(y)}, 1.0f);
    Frame(0.016f);
    EXPECT_TRUE(m_canvas->CameraManager()->IsAnimating());
    const Kx::math::Point3<double> asked = call();
    Settle();
    const Kx::math::Point3<double> landed = m_canvas->CameraManager()->GetLookAtPoint();
    return Kx::math::magnitude(Kx::math::globalShortDelta(asked, landed)) /
           Kx::math::metersToGlobalAtLat(1.0f, Kx::math::globalToLat(asked));
  };
  EXPECT_LT(flickThen([this] {
              m_canvas->LookAt(48.20, 16.37, 0);
              return Kx::math::latLonToGlobal(48.20, 16.37, 0);
            }),
            1.0);
  EXPECT_LT(flickThen([this] {
              float zoom = 0;
              double latitude = 0, longitude = 0;
              m_canvas->CalcRegion(48.25, 16.30, 48.15, 16.44, 0, 0, kWidth, kHeight, zoom, latitude, longitude, false);
              m_canvas->ShowRegion({48.25, 16.30, 48.15, 16.44, 0, 0, kWidth, kHeight});
              return Kx::math::latLonToGlobal(latitude, longitude, 0);
            }),
            1.0);
}

// A camera request beside the 180th meridian, seen frame by frame on a view
// of its own, and the same request moved by 180 degrees to Greenwich.
class KxMapCanvasMeridianTest : public KxMapCanvasCameraTest {
 protected:
  struct Flight {
    std::vector<IKxMapEngine::EngineState> frames;  // as the host reads them
    std::optional<LatLonHeight> answer;              // what the call wrote back
  };
  using Ask = std::function<std::optional<LatLonHeight>(KxMapCanvas&, double shift)>;

  // A view looking at (lat, lon) at the zoom with transitions of 1 s; `ask`
  // with its longitudes moved by `shift` degrees; then 45 frames of 1/30 s.
  Flight Fly(double lat, double lon, float zoom, double shift, const Ask& ask) {
    auto conf = m_engine->GetDefaultConfig();
    std::ostringstream json;
    json.precision(17);
    json << R"({"view": {"default_blend_time": 1.0, "default_lat": )" << lat << R"(, "default_lon": )"
         << Kx::math::wrapDeg(lon + shift) << R"(, "default_zoom": )" << zoom << "}}";
    Configure(conf, json.str());
    const auto canvas = m_engine->ViewIdToCanvas(MakeView(conf, kWidth, kHeight));
    Flight flight;
    if (!canvas) return flight;
    uint64_t frame = 0;
    canvas->Update(0, ++frame);
    flight.answer = ask(*canvas, shift);
    for (int i = 0; i < 45; ++i) {
      canvas->Update(1.0f / 30, ++frame);
      flight.frames.emplace_back();
      canvas->GetCanvasState(flight.frames.back());
    }
    return flight;
  }
};

// Beside the meridian every longitude the host reads lies in [-180, 180) and
// lies 180 degrees from its mirror's, frame by frame; latitudes and zooms
// are the mirror's: a look-at 1 degree across the meridian, a region shown
// in the left quarter of the view, a region across the meridian named west
// of east, a zoom towards a pixel across the meridian, and a look-at to the
// point a region query answered, and regions centred on the meridian.
TEST_F(KxMapCanvasMeridianTest, CameraFlightsAcrossThe180thMeridianAreTheirMirrorsAtGreenwich) {
  const auto at = [](double lon, double shift) { return Kx::math::wrapDeg(lon + shift); };
  // Where a box just west of the meridian shows in the left quarter of the
  // view, as a region query answers.
  const auto quarter = [&](KxMapCanvas& c, double shift) {
    float zoom = 0;
    double lat = 0, lon = 0;
    c.CalcRegion(-16.95, at(179.80, shift), -17.05, at(179.98, shift), 0, 0, kWidth / 4, kHeight, zoom, lat, lon,
                 false);
    return LatLonHeight(lat, lon, 0);
  };
  // A region from -lon to lon, the short way across the meridian, that a
  // region query answers and then is shown: its centre lies a rounding error
  // beside x 0.
  const auto centred = [&](double lat, double lon) {
    return [=](KxMapCanvas& c, double shift) {
      float zoom = 0;
      double answerLat = 0, answerLon = 0;
      c.CalcRegion(lat, at(-lon, shift), -lat, at(lon, shift), 0, 0, kWidth, kHeight, zoom, answerLat, answerLon,
                   false);
      c.ShowRegion({lat, at(-lon, shift), -lat, at(lon, shift), 0, 0, kWidth, kHeight});
      return std::optional<LatLonHeight>(LatLonHeight(answerLat, answerLon, 0));
    };
  };
  const struct {
    const char* name;
    double lat, lon;
    float zoom;
    Ask ask;
  } cases[] = {
      {"look-at", -16, 179.5, 10,
       [&](KxMapCanvas& c, double shift) {
         c.LookAt(-16, at(-179.5, shift), 0);
         return std::nullopt;
       }},
      {"region in the left quarter", -17, 179.6, 10,
       [&](KxMapCanvas& c, double shift) {
         const LatLonHeight answer = quarter(c, shift);
         c.ShowRegion({-16.95, at(179.80, shift), -17.05, at(179.98, shift), 0, 0, kWidth / 4, kHeight});
         return std::optional<LatLonHeight>(answer);
       }},
      {"region across the meridian, west and east swapped", -17, 179.6, 10,
       [&](KxMapCanvas& c, double shift) {
         c.ShowRegion({-16.95, at(-179.95, shift), -17.05, at(179.95, shift), 0, 0, kWidth, kHeight});
         return std::nullopt;
       }},
      {"zoom towards a pixel", -16, 179.999, 3,
       [&](KxMapCanvas& c, double) {
         const auto ground = c.GetLatLon(kWidth / 2 + 150, kHeight / 2);
         const LatLonHeight target = c.SetZoom(3, kWidth / 2 + 150, kHeight / 2);
         EXPECT_TRUE(ground);
         if (ground) EXPECT_NEAR(ground->Longitude(), target.Longitude(), kGridDegrees);
         return std::optional<LatLonHeight>(target);
       }},
      {"look-at to a region query's answer", -17, 179.6, 10,
       [&](KxMapCanvas& c, double shift) {
         const LatLonHeight answer = quarter(c, shift);
         c.LookAt(answer.Latitude(), answer.Longitude(), 0);
         return std::optional<LatLonHeight>(answer);
       }},
      {"a region centred on the meridian", 0, 179, 3, centred(60, 170)},
      {"a narrower region centred on the meridian", 0, 179, 3, centred(50, 150)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Flight across = Fly(c.lat, c.lon, c.zoom, 0, c.ask);
    const Flight mirror = Fly(c.lat, c.lon, c.zoom, -180, c.ask);
    ASSERT_EQ(across.frames.size(), 45u);
    ASSERT_EQ(mirror.frames.size(), 45u);
    const auto mirrored = [](double lon, double mirrorLon) {
      return std::fabs(std::remainder(lon - mirrorLon - 180, 360.0)) < 1e-6 && lon >= -180 && lon < 180;
    };
    size_t apart = 0;
    for (size_t i = 0; i < across.frames.size(); ++i) {
      const auto& a = across.frames[i];
      const auto& m = mirror.frames[i];
      if (!mirrored(a.m_longitude, m.m_longitude) || std::fabs(a.m_latitude - m.m_latitude) > 1e-9 ||
          a.m_zoom != m.m_zoom) {
        if (apart++ < 3)
          ADD_FAILURE() << "frame " << i << ": " << a.m_latitude << ", " << a.m_longitude << " zoom " << a.m_zoom
                        << " against the mirror's " << m.m_latitude << ", " << m.m_longitude << " zoom "
                        << m.m_zoom;
      }
    }
    EXPECT_EQ(apart, 0u);
    ASSERT_EQ(across.answer.has_value(), mirror.answer.has_value());
    if (!across.answer) continue;
    EXPECT_TRUE(mirrored(across.answer->Longitude(), mirror.answer->Longitude()))
        << across.answer->Longitude() << " against the mirror's " << mirror.answer->Longitude();
    EXPECT_NEAR(across.answer->Latitude(), mirror.answer->Latitude(), 1e-9);
    // The flight lands on what the call answered.
    EXPECT_NEAR(std::remainder(across.frames.back().m_longitude - across.answer->Longitude(), 360.0), 0,
                kGridDegrees);
  }
}

// What kind of result each is: the annotation's name in `names`, "latlon",
// "route:<name>" or "tile:<status>".
std::vector<std::string> Kinds(const KxMapCanvas::SearchResults& results,
                               const std::map<const IKxMapEngine::Annotation*, std::string>& names = {}) {
  std::vector<std::string> kinds;
  for (const auto& result : results) {
    const IKxMapEngine::Pickable* pickable = result.m_pickable.get();
    if (result.m_annotation) {
      const auto name = names.find(result.m_annotation);
      kinds.push_back(name == names.end() ? "unknown annotation" : name->second);
    } else if (dynamic_cast<const KxMapPickableLatLon*>(pickable)) {
      kinds.push_back("latlon");
    } else if (const auto* route = dynamic_cast<const KxMapPickableRoute*>(pickable)) {
      kinds.push_back("route:" + route->RouteName());
    } else if (const auto* tile = dynamic_cast<const KxMapPickableTile*>(pickable)) {
      kinds.push_back("tile:" + std::to_string(tile->Status()));
    } else {
      kinds.push_back("other");
    }
  }
  return kinds;
}

TEST_F(KxMapCanvasCameraTest, PickingOnTheGroundGivesThePointTheRoutesAndTheTile) {
  const auto ground = m_canvas->GetLatLon(160, 240);
  ASSERT_TRUE(ground);
  // "on" passes through the ground point under the pixel, "off" lies a
  // little north of the screen's centre.
  const LatLonHeight centre(ground->Latitude(), ground->Longitude(), 0);
  const LatLonHeight north(ground->Latitude() + 0.001, ground->Longitude(), 0);
  Kx::Test::TestTiles tiles;
  m_canvas->TileRouteProxy()->AddRoute(Kx::Test::MakeRoute(tiles.styles, "on", {centre}));
  m_canvas->TileRouteProxy()->AddRoute(Kx::Test::MakeRoute(tiles.styles, "off", {north}));

  // Radius 0: routes are measured, not filtered; the ground and the tile
  // have distance 0 and keep the order they were found in.
  const KxMapCanvas::SearchResults results = m_canvas->GetNearest(160, 240, 0);
  ASSERT_EQ((std::vector<std::string>{"latlon", "route:on", "tile:0", "route:off"}), Kinds(results));
  const auto* point = static_cast<const KxMapPickableLatLon*>(results[0].m_pickable.get());
  EXPECT_EQ(ground->Latitude(), point->Latitude());
  EXPECT_EQ(0, results[0].m_distance);
  EXPECT_EQ(0, results[1].m_distance);
  EXPECT_EQ(0, results[2].m_distance);
  EXPECT_GT(results[3].m_distance, 1);
  for (const auto& result : results) EXPECT_EQ(-1, result.m_layer);

  // Above the horizon only the tile is left, missed.
  TiltToHorizon();
  EXPECT_EQ((std::vector<std::string>{"tile:2"}), Kinds(m_canvas->GetNearest(160, 0, 50)));
  EXPECT_FALSE(m_canvas->RenderableTileAtPoint({160, 0}));
}

// Host annotations under the pixel come first, 2D before screen, each with
// its layer, handle and pickable; at radius 0 only those containing the
// pixel count.
TEST_F(KxMapCanvasCameraTest, AnnotationsUnderThePixelComeFirst2DThenScreen) {
  // Filed straight into the view's containers, as annotation creation
  // files them on the rendering thread.
  auto& layers2D = const_cast<KxMapAnnotation2DLayers&>(m_canvas->GetAnnotation2DLayers());
  auto& screenLayers = const_cast<KxMapAnnotationScreenLayers&>(m_canvas->GetAnnotationScreenLayers());
  KxMapAnnotationUtils& registry = *m_canvas->AnnotationUtils();
  const eKxMapLayer layer2D = eKxMapLayer(9), screenLayer = eKxMapLayer(12);
  // A 2D icon around the screen's centre and one in the top-left corner,
  // their icon loaded: only a drawn icon is found.
  std::vector<uint8_t> pixels(8 * 8 * 4, 255);
  auto bitmap = std::make_shared<KxBitmap>(pixels.data(), uint32_t(pixels.size()), 8, 8,
                                           Kx::Graphics::eColorFormat_RGBA, std::vector<uint32_t>{0});
  auto icon = std::make_shared<KxMapTexture>(m_device, bitmap, KxMapTexture::eMipPolicy_Disable,
                                             Kx::Graphics::eSamplerAddressMode_Clamp, false);
  icon->Init();
  ASSERT_TRUE(icon->IsLoaded());
  auto centre2D = std::make_shared<KxMapAnnotation2D>(nullptr, 150.0f, 230.0f, 20, 20, 0.0f, 0.0f, 1.0f, 1.0f, icon,
                                                      layer2D, "centre");
  auto corner2D = std::make_shared<KxMapAnnotation2D>(nullptr, 0.0f, 0.0f, 10, 10, 0.0f, 0.0f, 1.0f, 1.0f, icon,
                                                      layer2D, "corner");
  // A 32 x 16 screen icon anchored at its middle on the camera's look-at
  // point, which shows at the screen's centre.
  KxMapAnnotationParams params(nullptr, "", 0);
  params.SetIconWidth(32).SetIconHeight(16).SetIconX(16).SetIconY(8);
  auto screen = std::make_shared<KxMapAnnotationScreen>(nullptr, std::make_shared<KxMapScreenIcon>(params, nullptr),
                                                        nullptr, nullptr, "pin", KxMapAnnotationScreen::eState_Idle);
  screen->SetWorldPos(m_canvas->Camera().GetOrigin());
  const auto pickable = std::make_shared<const IKxMapEngine::Pickable>(77);
  screen->AttachPickable(pickable);
  const std::map<const IKxMapEngine::Annotation*, std::string> names = {
      {registry.CreateAnnotationId(centre2D), "2D"},
      {registry.CreateAnnotationId(corner2D), "corner 2D"},
      {registry.CreateAnnotationId(screen), "screen"}};
  // The screen annotation is filed first: the order of kinds holds.
  screenLayers[screenLayer].emplace(0.0f, screen);
  layers2D[layer2D].insert(centre2D);
  layers2D[layer2D].insert(corner2D);

  const KxMapCanvas::SearchResults results = m_canvas->GetNearest(160, 239, 0);
  ASSERT_EQ((std::vector<std::string>{"2D", "screen", "latlon", "tile:0"}), Kinds(results, names));
  EXPECT_EQ(layer2D, results[0].m_layer);
  EXPECT_NEAR(0.5f, results[0].m_fractionX, 0.05f);
  EXPECT_EQ(screenLayer, results[1].m_layer);
  EXPECT_EQ(pickable, results[1].m_pickable);

  // A wide radius takes in the corner icon, at its distance, after the
  // ground and the tile.
  const KxMapCanvas::SearchResults wide = m_canvas->GetNearest(160, 239, 1000);
  ASSERT_EQ((std::vector<std::string>{"2D", "screen", "latlon", "tile:0", "corner 2D"}), Kinds(wide, names));
  EXPECT_NEAR(std::hypot(150.0f, 229.0f), wide[4].m_distance, 1.0f);

  // What their renderers do not draw no tap finds: an icon switched off or
  // hidden, or of a kind the view does not show.
  const std::vector<std::string> ground = {"latlon", "tile:0"};
  centre2D->SetEnabled(false);
  screen->SetDrawMe(false);
  EXPECT_EQ(ground, Kinds(m_canvas->GetNearest(160, 239, 0), names)) << "switched off, hidden";
  centre2D->SetEnabled(true);
  screen->SetDrawMe(true);
  for (const char* key : {"view.defaults.show_2d_annotations", "view.defaults.show_screen_annotations"})
    ASSERT_TRUE(m_canvas->Configuration()->SetParam<bool>(key, false));
  EXPECT_EQ(ground, Kinds(m_canvas->GetNearest(160, 239, 0), names)) << "their kinds not shown";
}

}  // namespace
