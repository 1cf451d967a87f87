#include "render/SceneHost.h"

#include <GLES2/gl2.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

#include "GenericProxy/Decoders/KxGenericLandmarkProxy.h"
#include "GenericProxy/KxGenericProxyFactoryTSI.h"
#include "GenericProxy/Raster/KxBingTileProvider.h"
#include "GenericProxy/Raster/KxGenericRasterTileProxy.h"
#include "GenericProxy/Raster/KxRasterServiceSettings.h"
#include "GenericProxy/Routes/KxGenericRouteProxy.h"
#include "RenderEngine/Config/KxEnumToString.h"
#include "RenderEngine/Config/KxMapAnnotationParams.h"
#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapJsonDocument.h"
#include "RenderEngine/Culling/KxMapBaseCullSystem.h"
#include "RenderEngine/Culling/KxMapCullObjectPresentation.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "RenderEngine/Engine/KxMapEngine.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "RenderEngine/Engine/KxMapTileCache.h"
#include "RenderEngine/KxMapHostServices.h"
#include "RenderInterface/GLES/KxGLESRenderInterface.h"
#include "headless/HeadlessGlContext.h"
#include "headless/HeadlessRenderTarget.h"
#include "render/HostIcons.h"
#include "render/RenderScene.h"
#include "render/TilesSettled.h"
#include "render/WorkFolder.h"
#include "support/TownFolder.h"
#include "support/TownImagery.h"
#include "support/TownLandmarks.h"
#include "tileserver/TileServer.h"
#include "url/KxUrlStatistics.h"

namespace Kx {
namespace Tools {

namespace {

bool ReadFile(const std::string& path, std::vector<char>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// The resource folder the translator maps names into; set by Open before
// the data sources exist.
std::string s_resourceFolder;

// The host's file-name translator: the resource folder, "/" and the name.
const std::string TranslateResource(const std::string& name) { return s_resourceFolder + "/" + name; }

constexpr std::chrono::seconds kMetadataWait(10);

// Transfers the statistics keep while a scene is open: more than a scene
// makes, so the last answer for each of its tiles is still there at its end.
constexpr unsigned kTransfersKept = 1u << 16;

// What a still picture sets under the host's documents (RenderOptions::
// stillPicture), through the settings the views and the engine have, so
// that it shows its end at once: every label and icon style's fade, the
// placement's test rates, the frames labels wait for the zoom to hold
// still, the camera's transitions (its rise onto the terrain too), the
// vehicle's smoothing, the traffic layer's fade in, and the glyphs that
// reach the atlas in a frame.
const char* const kStillPictureView = R"({
  "view": {"default_blend_time": 0, "render_data_blending": {"traffic_data_blend_rate": 1e9}},
  "cull": {"culls_per_second": 100000, "adds_per_second": 100000},
  "text": {"flat_label_rebuild_frame_delay": 0},
  "vehicle": {"position_damping": 0, "heading_damping": 0, "accuracyradius_damping": 0,
              "predictive_heading_damping": 0, "range_rings": {"damping": 0}},
  "flat_labels": {"default": {"animation_time": 0}},
  "vertical_labels": {"default": {"animation_time": 0}},
  "billboard_labels": {"default": {"animation_time": 0}},
  "annotations": {"default": {"animation_time": 0}},
  "city_annotations": {"default": {"animation_time": 0}},
  "traffic_annotation": {"default": {"animation_time": 0}},
  "poi_annotations": {"default": {"animation_time": 0}},
  "landmark": {"default": {"animation_time": 0}}
})";
const char* const kStillPictureEngine =
    R"({"mipmap": "software", "hardcodes": {"text": {"glyph_loads_per_frame": 4096}}})";

std::vector<char> Document(const char* text) { return std::vector<char>(text, text + std::strlen(text)); }

// The view document that puts the camera over the town's centre.
std::vector<char> TownCentre(const TownManifest& town) {
  std::ostringstream json;
  json.precision(12);
  json << R"({"view": {"default_lat": )" << town.centre.lat << R"(, "default_lon": )" << town.centre.lon << "}}";
  const std::string text = json.str();
  return std::vector<char>(text.begin(), text.end());
}

}  // namespace

SceneHost::SceneHost() = default;

SceneHost::~SceneHost() {
  // The engine's GPU objects go while the context is current; the data
  // sources stop before the server they fetch from.
  EndEngine();
  m_device.reset();
  KxUrlStatistics::GetInstance()->SetRequestBufferSize(KxUrlStatistics::kDefaultRequestBufferSize);
  if (m_server) {
    m_server->Stop();
    KxRasterServiceSettings::Reset();
  }
  if (!m_previousFolder.empty() && chdir(m_previousFolder.c_str()) != 0) {
    std::perror("velmara_render: back to the first working directory");
  }
}

void SceneHost::EndEngine() {
  m_view = nullptr;
  m_engine.reset();
  m_sources.reset();
}

std::shared_ptr<KxGenericProxyFactoryTSI> SceneHost::MakeSources(std::string& error) const {
  auto sources = std::make_shared<KxGenericProxyFactoryTSI>(8, m_accessKey, &TranslateResource);
  if (!m_vectorUrl.empty()) sources->SetVectorURLProperties(m_vectorUrl, "");
  if (!m_trafficUrl.empty()) sources->SetTrafficURLProperties(m_trafficUrl, "");
  if (!m_landmarkUrl.empty()) sources->GetGenericLandmarkProxy()->SetLandmarkBaseURL(m_landmarkUrl);
  if (!m_server) return sources;
  // The loopback server answers the imagery metadata at once: wait for it,
  // of every imagery set, so no tile's imagery fails for want of it and
  // waits for a retry.
  const auto raster = std::dynamic_pointer_cast<KxGenericRasterTileProxy>(sources->GetRasterTileProxy());
  for (const auto type : {KxMapRasterTileData::eProviderType_AerialPhotos,
                          KxMapRasterTileData::eProviderType_AerialPhotosWithLabels,
                          KxMapRasterTileData::eProviderType_RasterRoad}) {
    const auto imagery =
        raster ? std::dynamic_pointer_cast<KxBingTileProvider>(raster->GetTileProvider(type)) : nullptr;
    if (imagery && !imagery->WaitReady(kMetadataWait)) {
      error = std::string("the imagery metadata did not arrive: ") + KxBingTileProvider::ImagerySet(type);
      return nullptr;
    }
  }
  return sources;
}

bool SceneHost::Open(const RenderOptions& options, std::string& error, const DeviceFactory& makeDevice) {
  // A folder the engine can build no program from would draw a blank map
  // after the whole time limit: refused at once, its fault logged.
  if (!KxMapHostServices::CheckResourceFolder(options.resources, "velmara_render", "picture")) {
    error = "the resource folder " + options.resources + " cannot be used (the line above says why)";
    return false;
  }
  std::vector<char> viewDocument;
  if (!options.viewJson.empty()) {
    if (!ReadFile(options.viewJson, viewDocument)) {
      error = "cannot read the view document " + options.viewJson;
      return false;
    }
    // Refused before anything is drawn: a view the document meant to change
    // would otherwise be drawn as the built-in one.
    const KxMapJsonDocument document(viewDocument.data(), viewDocument.size(), options.viewJson);
    if (!document.Root()) {
      error = document.Fault();
      return false;
    }
  }
  m_width = options.width;
  m_height = options.height;
  // The driver loads on another thread while this one makes the work folder
  // and the data sources; the context is made once both are done.
  std::future<bool> driver = std::async(std::launch::async, &Headless::HeadlessGlContext::LoadDriver);

  // The scene runs in the work folder, with every path resolved before.
  s_resourceFolder = std::filesystem::absolute(options.resources).lexically_normal().string();
  const WorkFolder& work = WorkFolder::Instance();
  if (!work.Error().empty()) {
    error = "no work folder: " + work.Error();
    return false;
  }
  char previous[PATH_MAX];
  if (!getcwd(previous, sizeof previous) || chdir(work.Path().c_str()) != 0) {
    error = "cannot work in " + work.Path();
    return false;
  }
  m_previousFolder = previous;

  // The town's services come first: the raster settings must point at the
  // server before the data sources read them.
  std::string accessKey = options.accessKey;
  std::optional<TownManifest> town;
  if (options.town) {
    town.emplace();
    if (!LoadTownManifest(TownFolder(), &*town, &error)) return false;
    TileServer::Options serverOptions;
    serverOptions.randomDelay = options.serverDelay;
    serverOptions.port = options.serverPort.value_or(0);
    m_server = std::make_unique<TileServer>(serverOptions);
    if (!m_server->Start()) {
      error = "the loopback tile server does not start";
      return false;
    }
    m_server->ServeFolder("/" + town->vectorFolder + "/", TownFolder() + "/" + town->vectorFolder);
    const std::string traffic = "/" + town->trafficFolder;
    m_server->ServeQueryFolder(traffic, TownFolder() + traffic, {"z", "y", "x"});
    ServeTownImagery(*m_server, TownFolder(), options.townRasterLastLevel.value_or(kTownImageryMaxLevel));
    KxRasterServiceSettings::Set(TownImageryServices(*m_server));
    accessKey = KxRasterServiceSettings::Get().imageryAccessKey;
  }

  KxUrlStatistics::GetInstance()->SetRequestBufferSize(kTransfersKept);
  m_accessKey = accessKey;
  m_vectorUrl = town ? m_server->Url("/" + town->vectorFolder) : options.vectorUrl;
  m_trafficUrl = town ? m_server->Url("/" + town->trafficFolder + "?") : options.trafficUrl;
  if (town) m_landmarkUrl = ServeTownLandmarks(*m_server, TownFolder());
  m_sources = MakeSources(error);
  if (!m_sources) return false;
  driver.wait();
  if (!MakeContext(error)) return false;
  m_device = makeDevice ? makeDevice() : std::make_shared<Graphics::GLESRenderInterface>();
  m_engineStart = std::chrono::steady_clock::now();
  const std::shared_ptr<IKxMapEngine::EngineConf> engineConf = IKxMapEngine::GetDefaultEngineConfig();
  if (options.stillPicture) IKxMapEngine::AddConfig(engineConf, Document(kStillPictureEngine));
  if (!options.engineJson.empty()) {
    IKxMapEngine::AddConfig(engineConf, std::vector<char>(options.engineJson.begin(), options.engineJson.end()));
  }
  m_engine = IKxMapEngine::CreateMapEngine(m_device, m_sources, engineConf);
  if (!m_engine) {
    error = "no engine; see the log";
    return false;
  }
  m_conf = m_engine->GetDefaultConfig();
  if (options.stillPicture) m_engine->AddConfig(m_conf, Document(kStillPictureView));
  if (town) m_engine->AddConfig(m_conf, TownCentre(*town));
  // Merged as the host's file, so that the log names it.
  const std::shared_ptr<KxMapConf> configuration = KxMapEngine::ConfImpl::Open(m_conf);
  if (!options.viewJson.empty() && !(configuration && configuration->ExtendFromJSON(viewDocument, options.viewJson))) {
    error = "the view document " + options.viewJson + " is not merged; see the log";
    return false;
  }
  m_view = options.zoom ? m_engine->CreateView(m_conf, *options.zoom, 0, 0, options.width, options.height,
                                               options.dotsPerInch, 1)
                        : m_engine->CreateView(m_conf, 0, 0, options.width, options.height, options.dotsPerInch, 1);
  if (!m_view) {
    error = "no view; see the log";
    return false;
  }
  EnableShownRaster();
  if (options.skyTime) {
    if (const std::shared_ptr<KxMapCanvas> canvas = Canvas()) canvas->SetSkyTime(*options.skyTime);
  }
  if (town && options.hostObjects) {
    CommitRoute(*m_sources->GetGenericRouteProxy(), kTownRouteName, town->route);
    m_engine->Notify(m_view, IKxMapEngine::eEvent_ReloadRoutes);
    if (!town->route.empty()) m_vehicle = VehicleOnRoute(*town);
    AddTownAnnotations(town->centre.lat, town->centre.lon, options.stillPicture);
  }
  return true;
}

void SceneHost::AddTownAnnotations(double lat, double lon, bool still) {
  // A badge in the top-right corner of the screen.
  const std::vector<unsigned char> badge = BadgeIcon(24);
  m_engine->Add2DAnnotation(m_view, eKxMapLayer(3), m_engine->AddAnnotationGraphic(badge.data(), 24, 24),
                            m_width - 40, 16, 24, 24);
  // A pin standing 60 m east and 60 m north of the centre, above the labels.
  const std::vector<unsigned char> pin = PinIcon(32);
  KxMapAnnotationParams params = m_engine->GetDefaultAnnotationParams(m_view, "annotations.default");
  params.SetAnnotationType(eKxMapAnnotationType_Billboard).SetAnnotationLayer(eKxMapLayer(3));
  params.SetIconWidth(32).SetIconHeight(32).SetIconX(16).SetIconY(16).SetAlwaysVisible(true);
  // A still picture shows it at once, as the labels.
  if (still) params.SetAnimationTime(0);
  params.SetLatitudeLongitude(lat + 60.0 / 111320.0, lon + 60.0 / (111320.0 * std::cos(lat * M_PI / 180.0)));
  m_engine->CreateAnnotation(m_view, params, m_engine->AddAnnotationGraphic(pin.data(), 32, 32), nullptr);
}

void SceneHost::EnableShownRaster() {
  // A host switches the raster layer on with its call; the document's show
  // flag names the mode, the first one set wins.
  const std::shared_ptr<KxMapCanvas> canvas = Canvas();
  if (!canvas) return;
  const struct {
    const char* key;
    IKxMapEngine::eRasterEnable mode;
  } modes[] = {
      {"view.defaults.show_terrain_aerial", IKxMapEngine::eRasterEnable_TerrainAerial},
      {"view.defaults.show_aerial_photos", IKxMapEngine::eRasterEnable_Aerial},
      {"view.defaults.show_terrain_raster_road", IKxMapEngine::eRasterEnable_TerrainRasterRoad},
      {"view.defaults.show_raster_road", IKxMapEngine::eRasterEnable_Road},
      {"view.defaults.show_heightmap_as_raster", IKxMapEngine::eRasterEnable_HeightmapAsRaster},
  };
  for (const auto& mode : modes) {
    if (!canvas->Configuration()->GetParamNoLog<bool>(mode.key).GetOr(false)) continue;
    m_engine->EnableRasterType(m_view, mode.mode);
    return;
  }
}

void SceneHost::UseFrameCalls(FrameCalls calls, std::vector<const IKxMapEngine::View*> views) {
  m_frameCalls = calls;
  m_framedViews = std::move(views);
}

void SceneHost::Frame(float dt) {
  const std::vector<const IKxMapEngine::View*> views =
      m_framedViews.empty() ? std::vector<const IKxMapEngine::View*>{m_view} : m_framedViews;
  switch (m_frameCalls) {
    case FrameCalls::AllViews:
      m_engine->UpdateAndRenderAndBuild(dt);
      break;
    case FrameCalls::EachView:
      for (const IKxMapEngine::View* view : views) m_engine->UpdateAndRenderAndBuild(view, dt);
      break;
    case FrameCalls::EachViewBuilt:
      for (const IKxMapEngine::View* view : views) {
        m_engine->Build(view);
        m_engine->UpdateAndRender(view, dt);
      }
      break;
  }
  // A host shows each frame it draws; off screen, nothing else hands the
  // frame's commands to the driver or keeps the host from running ahead of
  // it.
  if (m_context) m_context->Present();
  JudgeButForRefusals();
}

std::shared_ptr<KxMapCanvas> SceneHost::Canvas() const { return Canvas(m_view); }

std::shared_ptr<KxMapCanvas> SceneHost::Canvas(const IKxMapEngine::View* view) const {
  const auto engine = std::dynamic_pointer_cast<KxMapEngine>(m_engine);
  return engine ? engine->ViewIdToCanvas(view) : nullptr;
}

bool SceneHost::LoadUntilComplete(std::chrono::milliseconds limit, Refusals refusals) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  unsigned frames = 0;
  return SettleUntil(deadline, frames, refusals);
}

bool SceneHost::SettleUntil(std::chrono::steady_clock::time_point deadline, unsigned& frames, Refusals refusals) {
  IKxMapEngine::EngineState state;
  while (std::chrono::steady_clock::now() < deadline) {
    Frame();
    ++frames;
    if (m_engine->GetViewState(m_view, state)) {
      if (state.m_sceneComplete) return true;
      if (refusals == Refusals::End && SettledButForRefusals()) return false;
    }
    // The data sources' workers need the cores more than another frame does.
    std::this_thread::yield();
  }
  return false;
}

bool SceneHost::LoadAndSettle(const RenderOptions& options, std::chrono::steady_clock::time_point deadline,
                              RenderReport& ran, std::string& error) {
  const auto left = std::max(deadline - std::chrono::steady_clock::now(), std::chrono::steady_clock::duration::zero());
  // Refused tiles alone are no reason to wait; other data on its way is.
  const bool loaded = LoadUntilComplete(std::chrono::duration_cast<std::chrono::milliseconds>(left), Refusals::End);
  const bool settledButForRefusals = !loaded && SettledButForRefusals();
  if (options.town && options.hostObjects) {
    if (!PlaceVehicleOnRoute(options.loadLimit)) {
      error = "the town's route did not reach the view";
      return false;
    }
    EnableTurnArrows();
  }
  // A complete scene that the host added nothing to since is settled as it
  // stands: another frame would draw the same picture.
  const bool added = options.town && options.hostObjects;
  ran.settled = (loaded && !added) ||
                ((loaded || settledButForRefusals) && SettleUntil(deadline, ran.frames, Refusals::End));
  if (!ran.settled) ran.missing = Missing();
  IKxMapEngine::EngineState state;
  ran.sceneComplete = m_engine->GetViewState(m_view, state) && state.m_sceneComplete;
  ran.refused = !ran.settled && SettledButForRefusals();
  return true;
}

size_t SceneHost::LabelsInTransition() const {
  const std::shared_ptr<KxMapCanvas> canvas = Canvas();
  if (!canvas || !canvas->CullSystem()) return 0;
  size_t fading = 0;
  for (const auto& entry : canvas->CullSystem()->SystemObjectMap()) {
    if (entry.second && entry.second->InTransition()) ++fading;
  }
  return fading;
}

bool SceneHost::OnlyRefusalsLeft() const {
  IKxMapEngine::EngineState state;
  return m_engine->GetViewState(m_view, state) && Tools::OnlyRefusalsLeft(state);
}

bool SceneHost::SettledButForRefusals() const { return m_onlyRefusalsLeft && m_butForRefusals.IsComplete(); }

void SceneHost::JudgeButForRefusals() {
  // The view's state is read once a frame for this judgement.
  m_onlyRefusalsLeft = OnlyRefusalsLeft();
  const std::shared_ptr<KxMapCanvas> canvas = Canvas();
  if (!canvas) return;
  KxMapSceneCompleteness::Frame frame = canvas->Completeness().LastFrame();
  frame.tilesSettled = frame.tilesSettled || (m_onlyRefusalsLeft && TilesSettledButForRefusals(*canvas));
  m_butForRefusals.Update(frame);
}

TileCounts SceneHost::CountTiles() const {
  const std::shared_ptr<KxMapCanvas> canvas = Canvas();
  return canvas ? Tools::CountTiles(*canvas, m_sources.get()) : TileCounts();
}

std::string SceneHost::Missing() const {
  const std::shared_ptr<KxMapCanvas> canvas = Canvas();
  if (!canvas) return "no view";
  // Tiles per kind whose data is still asked for or failed (and waits for
  // its retry); vector data also until its geometry is drawable.
  std::map<int, unsigned> pending;
  for (const auto& entry : canvas->TileCache()->Tiles()) {
    const KxMapTile& tile = *entry.second;
    for (int kind = eTileDataType_Vector; kind < eTileDataType_End; ++kind) {
      const KxMapTile::eState state = tile.GetTileDataState(eTileDataType(kind));
      bool waiting = state == KxMapTile::eState_Pending || state == KxMapTile::eState_Failed ||
                     state == KxMapTile::eState_Stale;
      if (kind == eTileDataType_Vector) {
        waiting = waiting || state == KxMapTile::eState_NotLoaded ||
                  (state == KxMapTile::eState_Loaded && !tile.IsRenderable(kVectorCriteria));
      }
      if (waiting) ++pending[kind];
    }
  }
  std::ostringstream text;
  const char* separator = "";
  for (const auto& [kind, count] : pending) {
    text << separator << count << " tiles' " << KxEnumToString::toString(eTileDataType(kind));
    separator = ", ";
  }
  if (const size_t fading = LabelsInTransition()) {
    text << separator << fading << " labels in transition";
    separator = ", ";
  }
  IKxMapEngine::EngineState state;
  if (m_engine->GetViewState(m_view, state) && !state.m_sceneComplete) text << separator << "the scene incomplete";
  const std::string missing = text.str();
  return missing.empty() ? "nothing" : missing;
}

bool SceneHost::PlaceVehicleOnRoute(std::chrono::milliseconds limit) {
  const std::shared_ptr<KxMapCanvas> canvas = Canvas();
  if (!canvas || !m_vehicle) return false;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (canvas->GetRoutes().empty()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    Frame();
  }
  // The vehicle drives up to its place, leaving its breadcrumb trail.
  m_engine->SetBool(m_view, IKxMapEngine::eParameterBool_RecordBreadcrumbs, true);
  for (const TownPoint& fix : m_vehicle->trail) {
    m_engine->SetVehiclePosition(fix.lat, fix.lon, 0.0f, 15);
    Frame();
  }
  m_engine->SetBool(m_view, IKxMapEngine::eParameterBool_RecordBreadcrumbs, false);
  m_engine->SetVehiclePosition(m_vehicle->lat, m_vehicle->lon, 0.0f, 15);
  m_engine->SetVehicleRangeRadius(40.0, 80.0);
  // One edge per segment.
  m_engine->SetRoutePositionAheadOfVehicle(kTownRouteName, m_vehicle->segment, 0, m_vehicle->pointInSegment);
  return true;
}

void SceneHost::EnableTurnArrows() {
  if (!m_vehicle) return;
  for (unsigned i = 0; i < m_vehicle->segments; ++i) m_engine->EnableTurnArrow(m_view, kTownRouteName, int(i));
}

void SceneHost::DropContext() {
  m_target.reset();
  m_context.reset();
}

bool SceneHost::MakeContext(std::string& error) {
  m_context = std::make_unique<Headless::HeadlessGlContext>();
  if (!m_context->IsValid()) {
    error = "no OpenGL ES context: " + m_context->GetErrorText();
    return false;
  }
  m_target = std::make_unique<Headless::HeadlessRenderTarget>(static_cast<int>(m_width), static_cast<int>(m_height));
  if (!m_target->IsComplete()) {
    error = "no off-screen target of that size";
    return false;
  }
  return true;
}

bool SceneHost::ReplaceContext(std::string& error) {
  // The target's objects are the old context's: they go while it is current.
  m_target.reset();
  std::unique_ptr<Headless::HeadlessGlContext> old = std::move(m_context);
  const bool made = MakeContext(error);
  old.reset();
  return made;
}

// The engine's own snapshot of the target, as a host takes its picture.
RgbaImage SceneHost::Read() {
  const KxBitmap snapshot = Engine().GetBitmapSnapshot(0, 0, m_width, m_height);
  const uint8_t* pixels = snapshot.GetPixels().get();
  return FromBottomUp(m_width, m_height, pixels, pixels ? snapshot.GetSize() : 0);
}

}  // namespace Tools
}  // namespace Kx
