#include "render/RenderScene.h"

#include <GLES2/gl2.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "GenericProxy/Decoders/KxGenericLandmarkProxy.h"
#include "GenericProxy/Decoders/KxTrafficProtoBufProxy.h"
#include "GenericProxy/Decoders/KxVectorProtoBufProxy.h"
#include "GenericProxy/KxGenericProxyFactoryTSI.h"
#include "GenericProxy/Raster/KxBingTileProvider.h"
#include "GenericProxy/Raster/KxGenericRasterTileProxy.h"
#include "GenericProxy/Raster/KxRasterServiceSettings.h"
#include "GenericProxy/Routes/KxGenericRouteProxy.h"

#include "RenderEngine/Camera/KxMapViewingAlgorithm.h"
#include "RenderEngine/Config/KxEnumToString.h"
#include "RenderEngine/Config/KxMapAnnotationParams.h"
#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapDefaultViewConf.h"
#include "RenderEngine/Config/KxMapJsonDocument.h"
#include "RenderEngine/Camera/ViewShowConfig.h"
#include "RenderEngine/Culling/KxMapBaseCullSystem.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "RenderEngine/Culling/KxMapCullObjectPresentation.h"
#include "RenderEngine/Engine/KxMapEngine.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "RenderEngine/Engine/KxMapTileCache.h"
#include "RenderEngine/KxMapHostServices.h"
#include "RenderInterface/GLES/KxGLESRenderInterface.h"
#include "headless/HeadlessGlContext.h"
#include "headless/HeadlessRenderTarget.h"
#include "foundation/DataPaths.h"
#include "foundation/SimpleFileSystem.h"
#include "support/FontFolder.h"
#include "support/TownFolder.h"
#include "support/TownImagery.h"
#include "support/TownLandmarks.h"
#include "support/TownManifest.h"
#include "tileserver/TileServer.h"
#include "url/KxUrl.h"
#include "url/KxUrlStatistics.h"
#include "url/MaskUrl.h"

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

// The folder a scene works in, one for the process and removed at its end:
// fonts/ links the fonts the glyph source looks for from the working
// directory, cache/ is the data cache path, where the download caches live.
class WorkFolder {
 public:
  WorkFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "velmara-render-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
      m_error = "no temporary folder";
      return;
    }
    m_path = pattern;
    if (!MakeFontFolder(m_path, &m_error)) return;
    const std::string cache = m_path + "/cache";
    if (Foundation::SimpleFileSystem::MakeDirectory(cache) != 0) {
      m_error = "cannot make " + cache;
      return;
    }
    // The path counts from its first use on, for the whole process.
    Foundation::SimpleFileSystem::SetDataCachePath(cache);
  }
  ~WorkFolder() {
    if (!m_path.empty()) Foundation::SimpleFileSystem::DeleteDirectory(m_path);
  }

  const std::string& Path() const { return m_path; }
  // Empty when the folder is ready.
  const std::string& Error() const { return m_error; }

 private:
  std::string m_path;
  std::string m_error;
};

const WorkFolder& TheWorkFolder() {
  static const WorkFolder folder;
  return folder;
}

constexpr std::chrono::seconds kMetadataWait(10);

// What a tile needs to show its roads and areas.
constexpr auto kVectorCriteria = eKxMapLoadedCriteria(eKxMapLoadedCriteria_Roads | eKxMapLoadedCriteria_Regions);

// Transfers the statistics keep while a scene is open: more than a scene
// makes, so the last answer for each of its tiles is still there at its end.
constexpr unsigned kTransfersKept = 1u << 16;

const char* const kNoAnswer = "no answer";
const char* const kNotATile = "not a tile";

// Why the download of `url` failed, from its last transfer (TileCounts):
// the HTTP client's reason for a failed transfer (a proxy's refusal among
// them), the server's error status, or an answer with bytes that failed as
// a tile.
std::string FailureOf(const std::vector<KxUrlStatistics::TxRecord>& transfers, const std::string& url) {
  const std::string masked = Url::MaskUrl(url);
  for (auto it = transfers.rbegin(); it != transfers.rend(); ++it) {
    if (it->url != masked) continue;
    if (!it->reason.empty()) return it->reason;
    const bool success = it->httpStatus >= 200 && it->httpStatus <= 299;
    if (it->errorCode == KxUrl::HttpError || (it->errorCode == KxUrl::OK && !success))
      return "HTTP " + std::to_string(it->httpStatus);
    if (it->errorCode == KxUrl::OK) return kNotATile;
    std::ostringstream text;
    text << it->errorCode;
    return text.str();
  }
  return kNoAnswer;
}

// The counts line's names of the data kinds.
const char* const kKindNames[] = {"vector", "traffic", "route",  "annotation", "landmark",
                                  "aerial", "aerial with labels", "raster road", "terrain"};
static_assert(std::size(kKindNames) == eTileDataType_End, "one name per tile data kind");

// What a tile's failed kind is counted under: the kind, and for the kinds
// whose URL the sources give (vector and traffic data), the last answer
// there (FailureOf).
std::string FailedKind(const std::vector<KxUrlStatistics::TxRecord>& transfers, const KxGenericProxyFactoryTSI* sources,
                       const KxMapTile& tile, eTileDataType kind) {
  std::string url;
  if (kind == eTileDataType_Vector && sources && sources->GetVectorProtoBufProxy()) {
    url = sources->GetVectorProtoBufProxy()->BuildUrl(tile.GetTileId());
  } else if (kind == eTileDataType_Traffic && sources && sources->GetTrafficProtoBufProxy()) {
    url = sources->GetTrafficProtoBufProxy()->BuildUrl(tile.GetTileId(), tile.GetVersion());
  }
  const std::string name = kKindNames[kind];
  return url.empty() ? name : name + " " + FailureOf(transfers, url);
}

// A tile's raster layer has arrived, or will not come: its source has none
// or its download failed.
bool RasterSettled(const KxMapTile& tile, eTileDataType kind) {
  const KxMapTile::eState state = tile.GetTileDataState(kind);
  return state == KxMapTile::eState_Loaded || state == KxMapTile::eState_NotFound ||
         state == KxMapTile::eState_Failed;
}

}  // namespace

// A tilted view sees past the town's edge, where the server answers 404.
bool TilesSettled(const KxMapCanvas& canvas) {
  const KxMapTileCache& cache = *canvas.TileCache();
  const ViewShowConfigMask show = ViewShowHelper::toMask(canvas.GetViewShowConfig());
  const bool aerial = (show & eViewShowMask_Aerial) != 0;
  const bool terrain = ShowTerrain(show);
  for (const auto& entry : cache.Tiles()) {
    const KxMapTile& tile = *entry.second;
    switch (tile.GetTileDataState(eTileDataType_Vector)) {
      case KxMapTile::eState_NotFound:
      case KxMapTile::eState_Failed:
        continue;
      case KxMapTile::eState_Loaded:
        if (!tile.IsRenderable(kVectorCriteria)) return false;
        break;
      default:
        return false;
    }
    if (aerial && !RasterSettled(tile, eTileDataType_Aerial)) return false;
    if (terrain && !RasterSettled(tile, eTileDataType_Terrain)) return false;
  }
  return !cache.Tiles().empty();
}

namespace {

// The view's own test of its tiles (tile data settled, every leaf's roads
// and areas drawable, labels following the view), with each tile whose
// awaited kinds were all refused for good taken as settled: the view shows
// ground there.
bool TilesSettledButForRefusals(const KxMapCanvas& canvas) {
  const KxMapViewingAlgorithm& view = *canvas.ViewingAlgorithm();
  if (!view.LabelsFollowView()) return false;
  const KxMapTileCache& cache = *canvas.TileCache();
  for (const KxMapViewingAlgorithm::RequestedTile& requested : view.RequestedTiles()) {
    const KxMapDataWait& wait = requested.wait;
    const bool refused = wait.RefusedForGood() && !wait.awaitsMore;
    if (wait.awaits && !refused) return false;
    if (refused && (wait.failedKinds & (1u << eTileDataType_Vector))) continue;
    // Vector data that arrived is drawn once its roads and areas are built.
    const std::shared_ptr<KxMapTile> tile = cache.Get(requested.coord);
    if (!tile) return false;
    const KxMapTile::eState vector = tile->GetTileDataState(eTileDataType_Vector);
    if ((vector == KxMapTile::eState_Loaded || vector == KxMapTile::eState_Stale) &&
        !tile->IsRenderable(kVectorCriteria))
      return false;
  }
  return true;
}

// The route points where the route turns by more than 30 degrees: each
// starts a manoeuvre segment (and its turn arrow).
std::vector<size_t> RouteTurns(const std::vector<TownPoint>& points) {
  std::vector<size_t> turns;
  for (size_t i = 1; i + 1 < points.size(); ++i) {
    const double inLat = points[i].lat - points[i - 1].lat, inLon = points[i].lon - points[i - 1].lon;
    const double outLat = points[i + 1].lat - points[i].lat, outLon = points[i + 1].lon - points[i].lon;
    const double turn = std::fabs(std::remainder(std::atan2(outLat, outLon) - std::atan2(inLat, inLon), 2 * M_PI));
    if (turn > M_PI / 6) turns.push_back(i);
  }
  return turns;
}

// Writes the route into the route store, one segment and edge per stretch
// between turns (the turn point ends one and starts the next), and commits
// it, as the host does through its client support.
void CommitRoute(KxGenericRouteProxy& store, const std::string& name, const std::vector<TownPoint>& points) {
  const auto view = std::make_shared<KxMapConf>(configs_default_view_json);
  store.NewRoute(name, "default", KxMapArrowParams(view, "route_arrows.default"));
  store.NewSegment();
  store.NewEdge();
  const std::vector<size_t> turns = RouteTurns(points);
  for (size_t i = 0; i < points.size(); ++i) {
    store.AddPoint(points[i].lat, points[i].lon, 0);
    if (!std::binary_search(turns.begin(), turns.end(), i)) continue;
    store.NewSegment();
    store.NewEdge();
    store.AddPoint(points[i].lat, points[i].lon, 0);
  }
  store.SetRequestResult(eKxMapRequestResult_Complete);
}

// Half-way between the route point nearest a spot 50 m north of the centre
// and the next one: the avenue south of it keeps its own colours. The fixes
// behind it run 300 m back along the route, 10 m apart.
TownVehicle VehicleOnRoute(const TownManifest& town) {
  const auto& route = town.route;
  size_t nearest = 0;
  const double spotLat = town.centre.lat + 50.0 / 111320.0;
  auto distance = [&town, spotLat](const TownPoint& p) {
    return std::hypot(p.lat - spotLat, p.lon - town.centre.lon);
  };
  for (size_t i = 1; i < route.size(); ++i) {
    if (distance(route[i]) < distance(route[nearest])) nearest = i;
  }
  if (nearest + 1 >= route.size() && nearest > 0) --nearest;
  TownVehicle vehicle;
  const TownPoint& a = route[nearest];
  const TownPoint& b = route[std::min(nearest + 1, route.size() - 1)];
  vehicle.lat = (a.lat + b.lat) / 2;
  vehicle.lon = (a.lon + b.lon) / 2;
  vehicle.ahead = static_cast<unsigned>(std::min(nearest + 1, route.size() - 1));
  // The segment ending at or holding the point ahead, counted as committed.
  const std::vector<size_t> turns = RouteTurns(route);
  const auto after = std::lower_bound(turns.begin(), turns.end(), size_t(vehicle.ahead));
  vehicle.segment = static_cast<unsigned>(after - turns.begin());
  vehicle.pointInSegment = vehicle.ahead - (vehicle.segment == 0 ? 0u : unsigned(turns[vehicle.segment - 1]));
  vehicle.segments = static_cast<unsigned>(turns.size() + 1);

  const double metresPerLat = 111320.0;
  const double metresPerLon = metresPerLat * std::cos(vehicle.lat * M_PI / 180);
  TownPoint at{vehicle.lat, vehicle.lon};
  double left = 300;
  for (size_t i = nearest + 1; i-- > 0 && left > 0;) {
    const TownPoint& to = route[i];
    const double dLat = (to.lat - at.lat) * metresPerLat, dLon = (to.lon - at.lon) * metresPerLon;
    const double length = std::hypot(dLat, dLon);
    for (double d = 10; d <= std::min(length, left); d += 10) {
      vehicle.trail.insert(vehicle.trail.begin(),
                           TownPoint{at.lat + (to.lat - at.lat) * d / length, at.lon + (to.lon - at.lon) * d / length});
    }
    left -= length;
    at = to;
  }
  return vehicle;
}

// The host's badge, drawn here as a host draws its own: a square, blue with
// a white border.
std::vector<unsigned char> BadgeIcon(unsigned size) {
  std::vector<unsigned char> pixels;
  for (unsigned y = 0; y < size; ++y) {
    for (unsigned x = 0; x < size; ++x) {
      const bool border = x < 3 || y < 3 || x + 3 >= size || y + 3 >= size;
      const unsigned char colour[4] = {static_cast<unsigned char>(border ? 255 : 0x20),
                                       static_cast<unsigned char>(border ? 255 : 0x50), 255, 255};
      pixels.insert(pixels.end(), colour, colour + 4);
    }
  }
  return pixels;
}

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

std::vector<unsigned char> PinIcon(unsigned size) {
  std::vector<unsigned char> pixels;
  const double c = (size - 1) / 2.0;
  for (unsigned y = 0; y < size; ++y) {
    for (unsigned x = 0; x < size; ++x) {
      const double r = std::hypot(x - c, y - c) / (size / 2.0);
      const unsigned char rgba[4][4] = {{0xd0, 0x20, 0x30, 255}, {255, 255, 255, 255}, {0, 0, 0, 0}};
      const unsigned char* colour = r < 0.7 ? rgba[0] : r < 0.95 ? rgba[1] : rgba[2];
      pixels.insert(pixels.end(), colour, colour + 4);
    }
  }
  return pixels;
}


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
  const WorkFolder& work = TheWorkFolder();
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

bool RefusedForGood(const IKxMapEngine::EngineState& state) {
  return state.m_failedTiles > 0 && state.m_refusedTiles == state.m_failedTiles;
}

bool OnlyRefusalsLeft(const IKxMapEngine::EngineState& state) {
  return RefusedForGood(state) && state.m_awaitedTiles == 0;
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
  TileCounts counts;
  const std::shared_ptr<KxMapCanvas> canvas = Canvas();
  if (!canvas) return counts;
  const std::vector<KxUrlStatistics::TxRecord> transfers = KxUrlStatistics::GetInstance()->RequestBuffer();
  const KxMapTileCache& cache = *canvas->TileCache();
  // The tiles the view state counted, with what each waited for then.
  for (const KxMapViewingAlgorithm::RequestedTile& requested : canvas->ViewingAlgorithm()->RequestedTiles()) {
    const std::shared_ptr<KxMapTile>& tile = cache.Get(requested.coord);
    if (requested.wait.Failed()) {
      ++counts.failed;
      if (requested.wait.RefusedForGood()) ++counts.refused;
      for (int kind = eTileDataType_Vector; kind < eTileDataType_End && tile; ++kind) {
        if (requested.wait.failedKinds & (1u << kind))
          ++counts.failedBy[FailedKind(transfers, m_sources.get(), *tile, eTileDataType(kind))];
      }
      continue;
    }
    if (!tile) continue;
    const KxMapTile::eState vector = tile->GetTileDataState(eTileDataType_Vector);
    if (vector == KxMapTile::eState_Loaded || vector == KxMapTile::eState_Stale) ++counts.loaded;
    if (vector != KxMapTile::eState_NotFound) continue;
    ++counts.notFound;
    if (canvas->ViewingAlgorithm()->CoarserTileAtQC(kVectorCriteria, requested.coord)) ++counts.notFoundDrawnCoarser;
  }
  return counts;
}

std::string NotFoundText(const TileCounts& counts) {
  std::string text = std::to_string(counts.notFound) + " not found";
  if (counts.notFoundDrawnCoarser > 0)
    text += " (" + std::to_string(counts.notFoundDrawnCoarser) + " drawn from a coarser level)";
  return text;
}

std::string FailedText(const TileCounts& counts) {
  std::ostringstream text;
  text << counts.failed << " failed";
  const char* separator = " (";
  for (const auto& [failure, tiles] : counts.failedBy) {
    text << separator << failure << ": " << tiles;
    separator = ", ";
  }
  if (!counts.failedBy.empty()) text << ")";
  return text.str();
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

bool RenderScene(const RenderOptions& asked, RgbaImage& image, std::string& error, RenderReport* report) {
  RenderOptions options = asked;
  options.stillPicture = true;
  const std::shared_ptr<KxUrlStatistics> transfers = KxUrlStatistics::GetInstance();
  const uint32_t requestsBefore = transfers->ResourceRequests();
  const uint32_t startedBefore = transfers->TransfersStarted();
  const auto deadline = std::chrono::steady_clock::now() + options.loadLimit;
  SceneHost host;
  if (!host.Open(options, error)) return false;
  IKxMapEngine& engine = host.Engine();
  const bool lookAt = options.latitude && options.longitude;
  if (lookAt) {
    // Straight there: no camera flight eats the frames.
    engine.SetTransitionTime(host.View(), 0);
    engine.LookAt(host.View(), *options.latitude, *options.longitude, 0);
  }
  RenderReport ran;
  IKxMapEngine::EngineState state;
  if (options.town || !options.vectorUrl.empty()) {
    if (!host.LoadAndSettle(options, deadline, ran, error)) return false;
  } else {
    while (ran.frames < options.frames && !ran.sceneComplete) {
      host.Frame();
      ++ran.frames;
      ran.sceneComplete = engine.GetViewState(host.View(), state) && state.m_sceneComplete;
    }
  }
  if (lookAt) {
    const auto pixel =
        engine.WorldToViewport(host.View(), Kx::math::LatLonHeight(*options.latitude, *options.longitude, 0));
    if (pixel) {
      ran.lookAtX = (*pixel)[0];
      ran.lookAtY = (*pixel)[1];
    }
  }
  ran.tiles = host.CountTiles();
  ran.requests = transfers->ResourceRequests() - requestsBefore;
  ran.transfers = transfers->TransfersStarted() - startedBefore;
  if (report) *report = ran;
  image = host.Read();
  return true;
}

}  // namespace Tools
}  // namespace Kx
