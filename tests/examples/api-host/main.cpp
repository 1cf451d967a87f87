// A host built from the installed package that calls every function of the
// public interface (IKxMapEngine.h and KxMapHostServices.h) at least once,
// and draws, looking down on a point at a slant, the map with what a host
// adds to it:
// a route with a turn arrow, an annotation of default parameters, a
// billboard label and a shape model. It writes the picture, then one line
// per object, "<object> <x> <y>": where the object's point is in the
// picture (pixels from the top-left corner, as the picture's rows run).
//
//   api-host <vector tile URL> <latitude> <longitude> <picture.png>
//
// Calls whose effect would change the picture go to a second view, which is
// deleted before the picture is drawn; it is made from a configuration of
// its own, since the views of one configuration share its routes, raster
// mode and tiles. The working directory takes the download caches; the
// label fonts come from the resource folder. The engine's log lines come to
// the host, which prints each as "log <priority> <text>"; midway it tells
// the device its context is lost and makes another, in which the frames
// after build the map again.
#include <png.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "HeadlessEgl.h"
#include "RenderEngine/IKxMapEngine.h"
#include "RenderEngine/KxMapHostServices.h"

namespace {

constexpr int kWidth = 512;
constexpr int kHeight = 512;
constexpr double kMetresPerDegree = 111320.0;

using Engine = IKxMapEngine;

std::vector<char> Json(const std::string& text) { return std::vector<char>(text.begin(), text.end()); }

// A point east and north of another, in metres.
struct Place {
  double latitude;
  double longitude;
  Place Offset(double east, double north) const {
    return {latitude + north / kMetresPerDegree,
            longitude + east / (kMetresPerDegree * std::cos(latitude * M_PI / 180.0))};
  }
};

// A square icon of one colour.
std::vector<unsigned char> Square(unsigned size, unsigned char r, unsigned char g, unsigned char b) {
  std::vector<unsigned char> pixels;
  for (unsigned i = 0; i < size * size; ++i) pixels.insert(pixels.end(), {r, g, b, 255});
  return pixels;
}

// A square of `side` metres about the point, of one colour.
std::shared_ptr<Kx::openGLMap::Model> SquareModel(const Place& centre, double side) {
  Kx::openGLMap::ShapeAttributes attributes("");
  attributes.SetColor(0, 200, 200, 255);
  Kx::openGLMap::Polygon<Kx::openGLMap::LatLonAlt> square(attributes);
  std::deque<Kx::openGLMap::LatLonAlt> corners;
  for (const auto& corner : {Place{-1, -1}, Place{1, -1}, Place{1, 1}, Place{-1, 1}}) {
    const Place at = centre.Offset(corner.longitude * side / 2, corner.latitude * side / 2);
    corners.emplace_back(at.latitude, at.longitude, 0.0);
  }
  square.SetCoordinates(corners);
  auto model = std::make_shared<Kx::openGLMap::Model>();
  model->Add(square);
  return model;
}

// The snapshot's rows run bottom first; PNG rows top first.
bool WritePng(const KxBitmap& bitmap, const char* path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = bitmap.GetWidth();
  image.height = bitmap.GetHeight();
  image.format = PNG_FORMAT_RGBA;
  const png_int_32 stride = -static_cast<png_int_32>(PNG_IMAGE_ROW_STRIDE(image));
  return bitmap.GetPixels() && png_image_write_to_file(&image, path, 0, bitmap.GetPixels().get(), stride, nullptr);
}

int Fail(const char* what) {
  std::fprintf(stderr, "api-host: %s\n", what);
  return 1;
}

// Every call that changes what a view shows or where it looks, on a view
// that is deleted afterwards.
void CallOnScratchView(Engine& engine, const Engine::View* view, const Place& centre) {
  engine.Notify(view, Engine::eEvent_ReloadAnnotations);
  engine.RequestTileAnnotations(view, eKxMapLayer(5));
  engine.EnableRasterType(view, Engine::eRasterEnable_None);
  engine.ResizeView(view, 0, 0, 256, 256);
  engine.ResizeView(view, 0, 0, 256, 256, 160, 1);
  engine.SetTransitionTime(view, 0.5f);
  engine.EnableView(view);
  engine.DisableView(view);

  engine.HandleTouchEvent(view, Engine::eTouchEvent_Begin, 100, 100, 1.0f);
  engine.HandleTouchEvent(view, 20, Engine::eTouchEvent_End, 100, 100, 1.0f);
  engine.HandleMultiTouchEvent(view, 40, Engine::eTouchEvent_Begin, Kx::math::Point2<float>(10, 10),
                               Kx::math::Point2<float>(90, 90));
  engine.SetInteractionMode(view, Engine::eInteractionMode_PanAndZoom);
  engine.GetInteractionMode(view);
  engine.SetMultiTouchMode(view, Engine::eMultiTouchMode_Auto);
  engine.GetMultiTouchMode(view);
  engine.SetRenderingMode(view, Engine::eRenderingMode_2DNorthUp);
  engine.GetRenderingMode(view);
  engine.SetOrientation(view, Engine::eOrientation_PortraitBottom);
  engine.GetOrientation(view);
  engine.LookAt(view, centre.latitude, centre.longitude, 0);
  engine.SetZoomLevel(view, 3);
  double latitude = 0, longitude = 0;
  float zoom = 0;
  engine.SetZoomLevel(view, 3, 128, 128, latitude, longitude);
  engine.GetZoomLevel(view);
  engine.BeginSmoothZoomIn(view);
  engine.BeginSmoothZoomOut(view);
  engine.EndSmoothZoom(view);
  const Place corner = centre.Offset(200, 200);
  engine.ShowRegion(view, centre.latitude, centre.longitude, corner.latitude, corner.longitude, 0, 0, 256, 256);
  engine.CalcRegion(view, centre.latitude, centre.longitude, corner.latitude, corner.longitude, 0, 0, 256, 256, zoom,
                    latitude, longitude, true);

  engine.EnableAllRoutes(view);
  engine.DisableAllRoutes(view);
  engine.HighlightRoute(view, "route", Engine::eHighlightMethod_FullBackground);
  engine.UnhighlightRoute(view);
  engine.ReorderRoutes(view, {"route"});
  engine.PanAlongRoute(view, "route");
  engine.ShowRegionForRoutes(view, std::set<std::string>{"route"}, 0, 0, 256, 256);
  engine.ShowRegionForRoutes(view, std::list<std::string>{"route"}, 0, 0, 256, 256);
  engine.DisableTurnArrow(view, 1);
  engine.DisableTurnArrow(view, "route", 1);
  engine.DisableAllTurnArrows(view);

  engine.ClearAnnotationLayer(view, eKxMapLayer(5));
  engine.DisableAnnotationLayer(view, eKxMapLayer(5));
  engine.EnableAnnotationLayer(view, eKxMapLayer(5));
  engine.DisableAnnotationByGroup(view, "shields");
  engine.EnableAnnotationByGroup(view, "shields");
  engine.DisableAnnotation(view, 7ull);
  engine.EnableAnnotation(view, 7ull);
  engine.HideAnnotation(view, 7ull);
  engine.UnhideAnnotation(view, 7ull);
  engine.UpdateAnnotation(view, {});
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) return Fail("usage: api-host <vector tile URL> <latitude> <longitude> <picture.png>");
  KxMapHostServices::SetLogLines([](int priority, const std::string&, const std::string& text) {
    std::printf("log %d %s", priority, text.c_str());
  });
  if (!OpenHeadlessEgl(kWidth, kHeight)) return Fail("no OpenGL ES 2.0 context");
  const Place centre{std::atof(argv[2]), std::atof(argv[3])};
  const std::filesystem::path work = std::filesystem::current_path();
  std::filesystem::create_directories(work / "cache");
  std::filesystem::create_directories(work / "storage");
  KxMapHostServices::SetDataFolders(work / "cache", work / "storage");

  std::shared_ptr<Kx::Graphics::RenderInterface> device = KxMapHostServices::CreateRenderInterface();
  const std::shared_ptr<IKxMapProxyFactory> sources =
      KxMapHostServices::CreateDataSources(VELMARA_RESOURCE_DIR, argv[1]);
  std::printf("version %s\n", Engine::GetVersionNumber().c_str());
  const std::shared_ptr<Engine::EngineConf> engineConf = Engine::GetDefaultEngineConfig();
  Engine::AddConfig(engineConf, Json(R"({"hardcodes": {"base_tile_size": 256}})"));
  std::shared_ptr<Engine> engine = Engine::CreateMapEngine(device, sources, engineConf);
  if (!engine) return Fail("no engine");
  // A named document, queued on a configuration no engine is made from.
  Engine::AddConfig(Engine::GetDefaultEngineConfig(), std::string("none.json"));
  engine->SetProxyFactory(sources);
  engine->GetBaseTileSize();

  // Down on the point at 50 degrees (billboard labels stand upright: seen
  // from straight above they show nothing), without the sky.
  const std::shared_ptr<Engine::Conf> conf = engine->GetDefaultConfig();
  engine->AddConfig(conf, Json(R"({"view": {"default_lat": )" + std::string(argv[2]) + R"(, "default_lon": )" +
                               argv[3] + R"(, "default_zoom": 2.0, "default_declination_2d": -90.0,)"
                                         R"( "default_declination_3d": -50.0, "defaults": {"show_sky": false}}})"));
  engine->AddConfig(conf, std::string("none.json"));
  const Engine::View* view = engine->CreateView(conf, 0, 0, kWidth, kHeight, 160, 1);
  const Engine::View* scratch = engine->CreateView(engine->GetDefaultConfig(), 3.0f, 0, 0, 256, 256, 160, 1);
  if (!view || !scratch) return Fail("no view");

  // Parameters, read back and written as they are.
  bool flag = false;
  double number = 0;
  std::vector<std::pair<int, double>> numbers;
  std::vector<unsigned char> blob;
  engine->GetBool(view, Engine::eParameterBool_ShowRoute, flag);
  engine->SetBool(view, Engine::eParameterBool_ShowRoute, flag);
  engine->GetDouble(view, Engine::eParameterDouble_LodBias, number);
  engine->SetDouble(view, Engine::eParameterDouble_LodBias, number);
  engine->GetDoubleArray(view, Engine::eParameterDouble_LodBias, numbers);
  engine->SetDoubleArray(view, Engine::eParameterDouble_LodBias, numbers);
  engine->SetStringList(view, Engine::eParameterString_LabelRejectionList, {});
  engine->GetBinary(view, Engine::eParameterBinary_BreadcrumbData, blob);
  engine->SetBinary(view, Engine::eParameterBinary_BreadcrumbData, blob);
  engine->RequestTileAnnotations(eKxMapLayer(5));
  engine->SetTerrainGridResolution(Engine::eTerrainGridResolution_0);

  // An off-screen target, made and gone again.
  const Engine::RenderBufferObject* target = engine->CreateRenderBufferObject(64, 64);
  engine->GetRenderBufferObjectStatus(target);
  engine->BindRenderBufferObject(target);
  engine->UnBindRenderBufferObject(target);
  engine->DeleteRenderBufferObject(target);

  // The vehicle, far from the point.
  const Place away = centre.Offset(50000, 50000);
  const Kx::math::LatLonHeight awayPoint(away.latitude, away.longitude, 0);
  engine->SetVehiclePosition(away.latitude, away.longitude, 0, 5);
  engine->SetVehiclePosition(awayPoint, 0, 5, awayPoint, awayPoint);
  engine->SetVehicleRangeRadius(10, 20);
  engine->SetGPSAccuracyAnimation(false, 0);

  // The route: west of the point, then north, two segments; the turn arrow
  // of the second stands where it turns.
  const std::vector<std::vector<Place>> segments = {{centre.Offset(-40, -60), centre.Offset(-160, -60)},
                                                    {centre.Offset(-160, -60), centre.Offset(-160, 80)}};
  KxMapHostServices::SetRouteClear(sources);
  KxMapHostServices::SetRouteNewRoute(sources, engine->GetDefaultArrowParams(view, "default"), "route", "default");
  for (const std::vector<Place>& segment : segments) {
    KxMapHostServices::SetRouteNewSegment(sources);
    KxMapHostServices::SetRouteNewEdge(sources);
    for (const Place& point : segment) KxMapHostServices::SetRouteAddPoint(sources, point.latitude, point.longitude, 0);
  }
  KxMapHostServices::SetRequestResult(sources, eKxMapRequestResult_Complete);
  // A batch dropped: the stored route stays.
  KxMapHostServices::SetRouteNewRoute(sources, engine->GetDefaultArrowParams(view, "default"), "route", "default");
  KxMapHostServices::SetRequestResult(sources, eKxMapRequestResult_Fail);
  engine->ReloadRoute(view, "route");
  engine->ReloadRoute(scratch, "route");
  engine->EnableRoute(view, "route");
  engine->DisableRoute(view, "another");
  engine->EnableTurnArrow(view, 1);
  engine->EnableTurnArrow(view, "route", 1);
  engine->SetRoutePositionAheadOfVehicle("route", 0, 0, 0);

  // Graphics: the host's pixels, raw pixels in a format, a resource file.
  const std::vector<unsigned char> magenta = Square(32, 255, 0, 255);
  const std::shared_ptr<Engine::Graphic> icon = engine->AddAnnotationGraphic(magenta.data(), 32, 32);
  const std::vector<unsigned char> yellow = Square(8, 255, 255, 0);
  KxByteArray raw(new uint8_t[yellow.size()]);
  std::copy(yellow.begin(), yellow.end(), raw.get());
  const std::shared_ptr<Engine::Graphic> badge =
      engine->AddAnnotationGraphic(raw, unsigned(yellow.size()), 8, 8, Kx::Graphics::eColorFormat_RGBA);
  engine->RemoveAnnotationGraphic(engine->AddAnnotationGraphic("DEFSIGN.png"));

  // An annotation of default parameters with the host's icon, placed, shown
  // whatever it overlaps and without the transition it would grow in with.
  const Place annotationAt = centre.Offset(-100, -150);
  KxMapAnnotationParams annotationParams = engine->GetDefaultAnnotationParams(view, "annotations.default");
  annotationParams.SetLatitudeLongitude(annotationAt.latitude, annotationAt.longitude);
  annotationParams.SetAlwaysVisible(true).SetAnimationTime(0);
  const auto pickable = std::make_shared<const Engine::Pickable>(7);
  const Engine::Annotation* annotation = engine->CreateAnnotation(view, annotationParams, icon, pickable);
  engine->SetAnnotationLocation(annotation, annotationAt.latitude, annotationAt.longitude, 0);
  engine->DisableAnnotation(annotation);
  engine->EnableAnnotation(annotation);
  engine->HideAnnotation(annotation);
  engine->UnhideAnnotation(annotation);

  // A billboard label, on a layer of the host's, shown as the annotation is.
  const Place billboardAt = centre.Offset(120, 150);
  KxMapBillboardParams billboardParams = engine->GetDefaultBillboardParams(view, "billboard_labels.default");
  billboardParams.SetText("Velmara").SetLatitudeLongitude(billboardAt.latitude, billboardAt.longitude);
  billboardParams.SetAnnotationLayer(eKxMapLayer(3)).SetAlwaysVisible(true).SetAnimationTime(0);
  if (!engine->CreateAnnotation(view, billboardParams, nullptr)) return Fail("no billboard label");

  // A 2D icon, fanned out and back, and removed.
  const Engine::Annotation* corner = engine->Add2DAnnotation(view, eKxMapLayer(3), badge, 8, 8, 8, 8);
  const Engine::Annotation* part = engine->Add2DAnnotation(view, eKxMapLayer(3), badge, 20, 8, 8, 8, 0, 0, 1, 1);
  engine->Bloom(view, {corner, part}, 10);
  engine->Shrivel(view, {corner, part});
  engine->RemoveAnnotation(view, corner);
  engine->RemoveAnnotation(view, part);

  // A shape model on the view; another placed on the scratch view only.
  const Place modelAt = centre.Offset(100, -120);
  const std::shared_ptr<Engine::KxModel> model = engine->AddModel(SquareModel(modelAt, 40));
  if (!engine->AddModelInstance(view, model)) return Fail("no model instance");
  engine->SetModelAlphaValue(model, 255);
  const std::shared_ptr<Engine::KxModel> other = engine->AddModel(SquareModel(centre, 10));
  engine->RemoveModelInstance(scratch, engine->AddModelInstance(scratch, other));
  engine->RemoveModel(other);

  // Binary models: none in data this host has, so each handle is empty and
  // places nothing.
  const std::shared_ptr<Engine::Model> noData = engine->AddModel(nullptr, 0);
  const std::shared_ptr<Engine::Model> noFile = engine->AddModel(std::string("none.bin"));
  engine->AddModelAnnotation(view, eKxMapLayer(5), noData, 0, 0, 0);
  engine->AddModelAnnotation(view, eKxMapLayer(5), noFile, 0, 0, 0, nullptr);
  engine->RemoveModel(noData);
  engine->RemoveModel(noFile);

  CallOnScratchView(*engine, scratch, centre);
  engine->UpdateAndRender(0);
  engine->Update(0);
  engine->Build();
  engine->Render();
  engine->Update(scratch, 0);
  engine->UpdateAndRender(scratch, 0);
  engine->UpdateAndRenderAndBuild(scratch, 0);
  engine->Build(scratch);
  engine->Render(scratch);
  std::map<const Engine::View*, Engine::EngineState> states;
  engine->GetEngineState(states);
  engine->DeleteView(scratch);
  // As a host whose surface went: the old context is gone, a new one takes
  // its place, and the map is built again there at the next frame.
  device->ContextLost();
  if (!OpenHeadlessEgl(kWidth, kHeight)) return Fail("no second OpenGL ES 2.0 context");

  // Frames until the view has drawn everything it asked for.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  Engine::EngineState state;
  do {
    if (std::chrono::steady_clock::now() > deadline) return Fail("the scene did not complete within 60 s");
    engine->UpdateAndRenderAndBuild(1.0f / 30);
  } while (!engine->GetViewState(view, state) || !state.m_sceneComplete);

  std::vector<Engine::AnnotationSearchResult> hits = engine->GetNearest(view, kWidth / 2, kHeight / 2, 10);
  std::sort(hits.begin(), hits.end());
  for (const Engine::AnnotationSearchResult& hit : hits) {
    if (hit.m_pickable) std::printf("picked %llu\n", hit.m_pickable->GetID());
  }
  engine->GetLatLon(view, kWidth / 2, kHeight / 2);
  const bool written = WritePng(engine->GetBitmapSnapshot(0, 0, kWidth, kHeight), argv[4]);
  const struct {
    const char* name;
    Place at;
  } objects[] = {{"route-start", segments[0][0]}, {"route-turn", segments[1][0]}, {"route-end", segments[1][1]},
                 {"annotation", annotationAt}, {"billboard", billboardAt}, {"model", modelAt}};
  for (const auto& object : objects) {
    const Kx::math::LatLonHeight point(object.at.latitude, object.at.longitude, 0);
    const auto pixel = engine->WorldToViewport(view, point);
    // Measured from the bottom-left corner.
    if (pixel) std::printf("%s %.0f %.0f\n", object.name, (*pixel)[0], kHeight - (*pixel)[1]);
  }
  engine->RemoveAnnotation(view, annotation);
  engine->RemoveAnnotationGraphic(icon);
  engine->RemoveModel(model);
  // The engine goes while the context is current, then the device.
  engine.reset();
  device.reset();
  KxMapHostServices::SetLogLines(nullptr);
  return written ? 0 : Fail("cannot write the picture");
}
