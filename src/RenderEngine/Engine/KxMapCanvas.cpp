// The canvas's construction from the view configuration, the check that a
// configuration can make a view, the queued reconfiguration and the state
// the host reads.
#include "RenderEngine/Engine/KxMapCanvas.h"

#include <algorithm>
#include <map>

#include "RenderEngine/Camera/KxMapCameraManager.h"
#include "RenderEngine/Camera/KxMapViewingAlgorithm.h"
#include "RenderEngine/Config/KxEnumToString.h"
#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapStyleParamsFactory.h"
#include "RenderEngine/Config/KxMapStyleParamsUtil.h"
#include "RenderEngine/Overlays/KxMapAnnotationScreen.h"
#include "RenderEngine/Culling/KxMapBaseCullSystem.h"
#include "RenderEngine/Culling/KxMapIterativeCullSystem.h"
#include "RenderEngine/Culling/KxMapSICullSystem.h"
#include "RenderEngine/Engine/KxMapTileCache.h"
#include "RenderEngine/Overlays/KxMapVehicle.h"
#include "RenderEngine/Proxy/KxMapTextureLoader.h"
#include "RenderEngine/Overlays/KxMapBreadcrumbTrail.h"
#include "RenderEngine/Overlays/KxMapEphemeris.h"
#include "RenderEngine/Overlays/KxMapPreethamSkyDome.h"
#include "RenderEngine/Overlays/KxMapScale.h"
#include "RenderEngine/Overlays/KxMapScreenText.h"
#include "RenderEngine/Gpu/KxMapStatistics.h"
#include "RenderEngine/Overlays/KxMapStatisticsGraphs.h"
#include "RenderEngine/Proxy/KxMapTileRouteProxy.h"
#include "RenderEngine/Renderers/KxMapLandmarkRenderer.h"
#include "foundation/Log.h"
#include "foundation/Math/Wrap.h"

using Kx::Foundation::LogLevel_Error;
using Kx::Foundation::Topic;

KX_LOG_INIT();
static Topic s_canvasTopic("KxMapCanvas");

namespace {

// The names of the layers, by value.
const char* const kRenderableNames[KxRenderable::eRenderable_Count] = {
    "aerial_image",  "polygon",       "edge",          "route",
    "highlighted_route", "traffic",   "breadcrumb",    "text_2d",
    "text_3d",       "route_arrow",   "adi_line",      "traffic_incident",
    "landmark",      "alpha_overlay", "blur_overlay",  "vehicle",
    "annotation_2d", "annotation_3d", "annotation_model", "annotation_screen",
    "annotation_billboard_label", "scale_bar", "model", "terrain",
    "range_ring",    "bounding_box"};

// Maps render-order names to layers; the table is made on first use.
class RenderHelper {
 public:
  // The method is const, which is why the table is mutable. Each helper owns its table, so one
  // helper should serve a whole loop of lookups.
  std::optional<KxRenderable::eRenderable> ToRenderable(const std::string& name) const {
    if (m_renderables.empty()) {
      for (int value = 0; value < KxRenderable::eRenderable_Count; ++value) {
        // The position in kRenderableNames is the layer's value: "polygon" stands at index 1 and
        // maps to the layer of value 1. A layer added to the enum needs its name at the same
        // position, since a missing entry would be a null pointer here.
        m_renderables.emplace(kRenderableNames[value], static_cast<KxRenderable::eRenderable>(value));
      }
    }
    auto found = m_renderables.find(name);
    if (found == m_renderables.end()) return std::nullopt;
    return found->second;
  }

 private:
  mutable std::map<std::string, KxRenderable::eRenderable> m_renderables;
};

// The values every canvas needs. The camera, vehicle and behaviour settings
// fall back to their built-in values instead.
const KxMapRequiredKey kRequiredKeys[] = {
    {"map.artificial_time", KxMapConf::eKind_Double},
    {"sky.sunrise_sunset_turbidity", KxMapConf::eKind_Double},
    {"sky.day_turbidity", KxMapConf::eKind_Double},
    {"sky.night_turbidity", KxMapConf::eKind_Double},
    {"sky.turbidity_per_sun_elevation", KxMapConf::eKind_Double},
    {"sky.alpha_scale", KxMapConf::eKind_Double},
    {"sky.theta_steps", KxMapConf::eKind_Double},
    {"sky.phi_steps", KxMapConf::eKind_Double},
    {"sky.sun_moon_exaggeration", KxMapConf::eKind_Double},
    {"sky.max_stars", KxMapConf::eKind_Double},
    {"view.ground_color", KxMapConf::eKind_String},
    {"view.fog.color_multiplier", KxMapConf::eKind_String},
    {"view.fog.color_ratio", KxMapConf::eKind_Double},
    {"view.fog.begin_multiplier", KxMapConf::eKind_Double},
    {"view.fog.end_multiplier", KxMapConf::eKind_Double},
    {"view.default_eye_distance", KxMapConf::eKind_Double},
    {"view.defaults.adi_latitude", KxMapConf::eKind_Double},
    {"view.defaults.adi_longitude", KxMapConf::eKind_Double},
    {"view.render_data_blending.traffic_data_blend_rate", KxMapConf::eKind_Double},
    {"map.arrowhead_texture", KxMapConf::eKind_String},
    {"map.arrow_texture", KxMapConf::eKind_String},
    {"map.label_line_texture", KxMapConf::eKind_String},
    {"cull.use_spatial_index", KxMapConf::eKind_Bool},
};

// Only writes the log line. The caller decides what the missing value means for it.
void LogMissing(const char* key, const char* what) {
  KX_LOG(s_canvasTopic, LogLevel_Error) << "CreateView: view key \"" << key << "\" " << what << "; no view made";
}

// The element texts of a list key ("key.count" elements "key.0" ...). Empty,
// with an error, when the count or an element is missing; reading stops at
// the first missing element, so a huge count costs nothing.
std::optional<std::vector<std::string>> ReadList(const KxMapConf& conf, const std::string& key) {
  const std::string countKey = KxMapValueCountAddress(key);
  KxMapConfHandle<double> count = conf.GetParamNoLog<double>(countKey);
  // No count means no list, which is different from a count of 0: that gives an empty list, and
  // callers accept it as valid.
  if (!count) {
    LogMissing(countKey.c_str(), "is missing or not a number");
    return std::nullopt;
  }
  const unsigned n = KxMapStyleParamsUtil::TruncateToUnsigned(*count);
  // The vector is not reserved from the count. It grows only with elements that were really found,
  // so the count alone never decides how much memory is taken.
  std::vector<std::string> elements;
  for (unsigned i = 0; i < n; ++i) {
    const std::string elementKey = KxMapAppendIndex(key, static_cast<int>(i));
    KxMapConfHandle<std::string> element = conf.GetParamNoLog<std::string>(elementKey);
    if (!element) {
      LogMissing(elementKey.c_str(), "is missing or not a string");
      // The elements read so far are dropped, so a caller gets the whole list or nothing.
      return std::nullopt;
    }
    elements.push_back(*element);
  }
  return elements;
}

// Loads one of the view's own textures by its configured name.
std::shared_ptr<KxMapTexture> LoadViewTexture(KxMapTextureLoader& loader, const KxMapConf& conf, const char* key) {
  // The empty tile pointer is passed because these textures belong to the view and not to a tile.
  // The three names the constructor loads this way are in kRequiredKeys, so Get() has a string to
  // return once CheckConfiguration has passed.
  return loader.AsyncLoad(conf.GetParam<std::string>(key).Get(), Kx::Graphics::eColorFormat_LuminanceAlpha, true,
                          Kx::Graphics::eSamplerAddressMode_Clamp, std::weak_ptr<KxMapTile>(), eTileDataType_End);
}

// Returns the number itself and not a handle, so an object built with it gets the value as it
// stood at that moment. Every key passed to it is listed in kRequiredKeys; a new use needs its key
// added there too.
double Required(const KxMapConf& conf, const char* key) { return conf.GetParam<double>(key).Get(); }

}  // namespace

std::optional<KxRenderable::eRenderable> KxMapCanvas::ToRenderable(const std::string& name) {
  // This temporary helper fills its name table for the one lookup. Code that resolves many names
  // should hold a RenderHelper instead, as CheckConfiguration and ReadRenderOrder do.
  return RenderHelper().ToRenderable(name);
}

// Tests what the constructor later reads without a fallback, so it has to succeed before a canvas
// is made from the same configuration. It does not stop at the first problem: usable only ever
// turns false, and the remaining checks still run, so one attempt logs the problems of all the
// keys and lists.
bool KxMapCanvas::CheckConfiguration(const KxMapConf& conf) {
  bool usable = true;
  for (const KxMapRequiredKey& required : kRequiredKeys) {
    if (!KxMapHasParam(conf, required.key, required.kind)) {
      LogMissing(required.key, (std::string("is missing or not a ") + KxMapKindText(required.kind)).c_str());
      usable = false;
    }
  }
  for (const char* groups : {"view.draw_grouping.edge_draw_groups", "view.draw_grouping.route_draw_groups"}) {
    // ReadList stands on the left of && on purpose. With usable first, an earlier failure would
    // short-circuit the expression and the faults of this list would go unlogged.
    usable = ReadList(conf, groups).has_value() && usable;
  }
  // An empty order passes, and so does a layer named twice; only a name that matches no layer is
  // refused.
  if (std::optional<std::vector<std::string>> order = ReadList(conf, "view.render_order")) {
    RenderHelper helper;
    for (size_t i = 0; i < order->size(); ++i) {
      if (!helper.ToRenderable((*order)[i])) {
        // The key is rebuilt with its index so that the log points at the element: an unknown
        // third name is reported as "view.render_order.2".
        const std::string key = KxMapAppendIndex("view.render_order", static_cast<int>(i));
        LogMissing(key.c_str(), ("names no layer: \"" + (*order)[i] + "\"").c_str());
        usable = false;
      }
    }
  } else {
    // ReadList has already logged the reason, so only the result is set here.
    usable = false;
  }
  return usable;
}

// The configuration must have passed CheckConfiguration, because the required values are read
// without a fallback. conf, tileCache and textureLoader are dereferenced in the initializers and
// must not be null. The body then does what depends on finished members: it picks the cull system,
// places the vehicle under the camera, binds the host's parameters, reads the document's lists and
// fills the first latched state.
KxMapCanvas::KxMapCanvas(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                         const IKxMapEngine::View*, const std::shared_ptr<KxMapConf>& conf,
                         const std::shared_ptr<KxMapTextureLoader>& textureLoader,
                         const std::shared_ptr<RenderPackageQueue>& renderQueue,
                         const std::shared_ptr<KxMapGlyphServer>& glyphServer,
                         const std::shared_ptr<IKxMapRouteProxy>& routeProxy,
                         const std::shared_ptr<KxMapTileCache>& tileCache, int x, int y, unsigned width,
                         unsigned height, float dpi, unsigned baseTileSize,
                         const std::shared_ptr<KxMapAnnotationUtils>& annotationUtils, const KxMapConfHandle<bool>&,
                         const std::shared_ptr<KxMapTexture>& scaleBarTexture,
                         const std::shared_ptr<KxMapTexture>& scaleBarHaloTexture, const std::optional<float>& zoom)
    : m_conf(conf),
      m_textureLoader(textureLoader),
      m_tileCache(tileCache),
      m_artificialTime(conf->GetParam<double>("map.artificial_time")),
      m_sunriseSunsetTurbidity(conf->GetParam<double>("sky.sunrise_sunset_turbidity")),
      m_dayTurbidity(conf->GetParam<double>("sky.day_turbidity")),
      m_nightTurbidity(conf->GetParam<double>("sky.night_turbidity")),
      m_turbidityPerSunElevation(conf->GetParam<double>("sky.turbidity_per_sun_elevation")),
      m_skyAlphaScale(conf->GetParam<double>("sky.alpha_scale")),
      m_groundColor(conf->GetParam<std::string>("view.ground_color")),
      m_trafficFlowZoomUpperBound(conf->GetParam<double>("view.traffic_flow_zoom_upper_bound")),
      m_trafficIncidentZoomUpperBound(conf->GetParam<double>("view.traffic_incident_zoom_upper_bound")),
      m_fogColorMultiplier(conf->GetParam<std::string>("view.fog.color_multiplier")),
      m_fogColorRatio(conf->GetParam<double>("view.fog.color_ratio")),
      m_fogBeginMultiplier(conf->GetParam<double>("view.fog.begin_multiplier")),
      m_fogEndMultiplier(conf->GetParam<double>("view.fog.end_multiplier")),
      m_x(x),
      m_y(y),
      m_width(width),
      m_height(height),
      m_dpi(dpi),
      m_tileRouteProxy(tileCache->TileRouteProxy()),
      m_routeProxy(routeProxy),
      m_glyphServer(glyphServer),
      m_styleFactory(std::make_shared<KxMapStyleParamsFactory>(conf)),
      m_cameraManager(std::make_shared<KxMapCameraManager>(conf, width, height, dpi, baseTileSize, zoom)),
      m_vehicle(std::make_shared<KxMapVehicle>(renderInterface, conf, textureLoader)),
      m_scale(std::make_shared<KxMapScale>(renderInterface, conf, conf->GetParam<bool>("map.english_units"),
                                           glyphServer, dpi, scaleBarTexture, scaleBarHaloTexture)),
      m_skyDome(std::make_shared<KxMapPreethamSkyDome>(
          renderInterface, KxMapColor(std::string("#ebe6dcff")),
          KxMapStyleParamsUtil::TruncateToUnsigned(Required(*conf, "sky.theta_steps")),
          KxMapStyleParamsUtil::TruncateToUnsigned(Required(*conf, "sky.phi_steps")))),
      m_ephemeris(std::make_shared<KxMapEphemeris>(
          renderInterface, Required(*conf, "sky.sun_moon_exaggeration"),
          KxMapStyleParamsUtil::TruncateToUnsigned(Required(*conf, "sky.max_stars")))),
      m_screenText(std::make_shared<KxMapScreenText>(conf, renderInterface, glyphServer, dpi)),
      m_annotationUtils(annotationUtils),
      m_modelBaker(renderInterface, textureLoader),
      m_showDebugInfo(conf->GetParam<bool>("view.defaults.show_debug_info")),
      m_showConfig(conf),
      m_behaviorConfig(conf),
      m_renderQueue(renderQueue),
      m_arrowHeadTexture(LoadViewTexture(*textureLoader, *conf, "map.arrowhead_texture")),
      m_arrowTexture(LoadViewTexture(*textureLoader, *conf, "map.arrow_texture")),
      m_labelLineTexture(LoadViewTexture(*textureLoader, *conf, "map.label_line_texture")),
      m_viewingAlgorithm(KxMapViewingAlgorithm::Create(tileCache, conf, baseTileSize)),
      m_landmarkRenderer(std::make_shared<KxMapLandmarkRenderer>()),
      m_renderInterface(renderInterface),
      m_pulser(conf),
      m_textureAnimator(conf),
      m_blendAnimator(conf),
      m_trafficDataBlendRate(conf->GetParam<double>("view.render_data_blending.traffic_data_blend_rate")),
      m_fbo(renderInterface) {
  // Both strategies take the camera manager and the vehicle, so those must exist before this
  // point. The rest of the canvas works through m_cullSystem and does not need to know which
  // strategy was chosen.
  if (conf->GetParam<bool>("cull.use_spatial_index").Get()) {
    m_cullSystem = std::make_shared<KxMapSICullSystem>(conf, m_cameraManager, m_vehicle, glyphServer);
  } else {
    m_cullSystem = std::make_shared<KxMapIterativeCullSystem>(conf, m_cameraManager, m_vehicle, glyphServer);
  }

  // The master camera exists from here on; the vehicle starts under it.
  m_cameraManager->Update(0, m_vehicle);
  // A copy, so changing its elevation below moves the vehicle's start and not the camera.
  Kx::math::DM5Position origin = m_cameraManager->GetMasterCamera().GetOrigin();
  // The camera starts at the height the view document gives its look-at
  // point, and comes down onto the ground from there.
  m_documentHeight = origin.ElevationMeters();
  // The ease starts from the document's height, so the first AdjustCameraAltitude compares the
  // ground with it. With a look-at point at 300 m the ease starts at 300 while the vehicle is
  // placed at 0.
  m_elevationEase.Shift(m_documentHeight);
  origin.SetElevationMeters(0);
  m_vehicle->SetPosition(origin);

  // Built in the body because it needs the zoom level of the viewing algorithm, which exists only
  // after the initializers.
  m_breadcrumbTrail = std::make_shared<KxMapBreadcrumbTrail>(renderInterface, conf, textureLoader,
                                                             m_viewingAlgorithm->GetZoomLevel(), baseTileSize,
                                                             Required(*conf, "view.default_eye_distance"));

  // The enum value is also the index into m_boolParams, so the loop relies on the values running
  // from 0 without gaps and on each having a configuration key.
  for (int value = 0; value < IKxMapEngine::eParameterBool_Count; ++value) {
    m_boolParams[value] =
        conf->GetParam<bool>(KxEnumToString::toJSONLocation(static_cast<IKxMapEngine::eParameterBool>(value)));
  }
  for (int value = 0; value < IKxMapEngine::eParameterDouble_Count; ++value) {
    const char* key = KxEnumToString::toJSONLocation(static_cast<IKxMapEngine::eParameterDouble>(value));
    // An array value (the 3D declination per level) is reached through the
    // array operations, not a handle.
    if (conf->GetParamNoLog<double>(KxMapValueCountAddress(key))) continue;
    // The slot of a skipped array parameter is not assigned, so code that indexes m_doubleParams
    // has to allow for it.
    m_doubleParams[value] = conf->GetParam<double>(key);
  }

  ReadDocumentSettings();
  m_burialsSeen = tileCache->Burials();

  // Comes last because it reads the camera, the vehicle, the viewing algorithm and the cull
  // system. It gives GetLatchedCanvasState a filled state to return before any frame has been
  // latched.
  GetCanvasState(m_latchedState);
}

KxMapCanvas::~KxMapCanvas() = default;

// Covers the settings that are copied out of the configuration and therefore have to be read again
// after a document was merged; the constructor uses it for the first reading.
void KxMapCanvas::ReadDocumentSettings() {
  // A show_poi the documents left as it was leaves the layer as the host
  // switched it since.
  const bool showPoi = m_conf->GetParam<bool>("view.defaults.show_poi").GetOr(true);
  // The comparison is with the last document's value, not with the layer's present state. If the
  // document said true and the host then hid the layer, another document that still says true
  // changes nothing and the layer stays hidden; one that says false is applied.
  if (m_documentShowsPoi != showPoi) {
    m_documentShowsPoi = showPoi;
    SetAnnotationLayerEnabled(eKxMapLayer(0), showPoi);
  }
  ReadDrawGroups("view.draw_grouping.edge_draw_groups", m_edgeDrawGroups);
  ReadDrawGroups("view.draw_grouping.route_draw_groups", m_routeDrawGroups);
  ReadRenderOrder();
}

void KxMapCanvas::ReadDrawGroups(const char* key, std::deque<KxMapCRC>& groups) const {
  // A list that does not read (logged) leaves the groups as they were.
  const std::optional<std::vector<std::string>> names = ReadList(*m_conf, key);
  if (!names) return;
  // Cleared only once the new list is complete. A list that reads but is empty therefore does
  // remove all groups.
  groups.clear();
  // Each name is kept as the KxMapCRC made from it, in the order of the list, and duplicates are
  // not filtered out.
  for (const std::string& group : *names) groups.emplace_back(group);
}

void KxMapCanvas::ReadRenderOrder() {
  // Read in full before m_renderOrder is touched, so a list with a missing count or element leaves
  // the previous order in force.
  const std::optional<std::vector<std::string>> names = ReadList(*m_conf, "view.render_order");
  if (!names) return;
  RenderHelper helper;
  m_renderOrder.clear();
  for (const std::string& name : *names) {
    // A name of no layer is refused when the view is made, and left out
    // of a merged order.
    if (std::optional<KxRenderable::eRenderable> renderable = helper.ToRenderable(name)) {
      // The known layers keep their relative order: "route", an unknown name, "vehicle" gives
      // route followed by vehicle.
      m_renderOrder.push_back(*renderable);
    } else {
      KX_LOG(s_canvasTopic, LogLevel_Error) << "\"view.render_order\" names no layer: \"" << name
                                            << "\"; the view draws the others";
    }
  }
}

// Only queues the document; ProcessJSONQueue merges it later, so the configuration is unchanged
// when this returns. A null document is ignored. The queue shares the caller's buffer and does not
// copy the bytes, so the caller must not alter them afterwards.
void KxMapCanvas::Reconfigure(const std::shared_ptr<std::vector<char>>& json) {
  if (!json) return;
  std::lock_guard<std::mutex> lock(m_jsonMutex);
  m_jsonQueue.push_back(json);
}

// Returns whether any document was taken from the queue, not whether its merge changed something.
// The copied settings are not refreshed here; that is the work of ReadDocumentSettings.
bool KxMapCanvas::ProcessJSONQueue() {
  std::deque<std::shared_ptr<std::vector<char>>> queued;
  {
    std::lock_guard<std::mutex> lock(m_jsonMutex);
    // Swapping takes the whole queue in one short step, and the merge then works on a local deque
    // that no other thread can reach.
    queued.swap(m_jsonQueue);
    if (!queued.empty()) {
      // m_stateMutex is taken while m_jsonMutex is held, the same order as in
      // GetLatchedCanvasState. Taking them the other way round in either place could deadlock the
      // two threads.
      std::lock_guard<std::mutex> state(m_stateMutex);
      // Set before m_jsonMutex is released. Otherwise a reader could find the queue already empty
      // and the flag not yet set, and report the old picture as complete.
      m_documentsUnlatched = true;
    }
  }
  // Merged in the order queued, outside the lock so that a document queued
  // meanwhile does not wait for the merge.
  for (const auto& json : queued) {
    m_conf->ExtendFromJSON(*json, "a document queued on the view");
  }
  return !queued.empty();
}

const KxMapCamera& KxMapCanvas::Camera() const { return m_cameraManager->GetMasterCamera(); }

std::optional<Kx::math::Point2<float>> KxMapCanvas::WorldToViewport(const Kx::math::LatLonHeight& point) const {
  return m_cameraManager->WorldToViewport(point);
}

unsigned KxMapCanvas::GetZoomLevel() const { return m_viewingAlgorithm->GetZoomLevel(); }

// Null when no set is stored for the criterion; the lookup does not create an entry.
std::shared_ptr<KxMapRenderSet> KxMapCanvas::GetRenderSet(eKxMapLoadedCriteria criterion) const {
  auto found = m_renderSets.find(criterion);
  return found == m_renderSets.end() ? nullptr : found->second;
}

bool KxMapCanvas::IsTrafficComplete() const { return m_cullSystem->IsTrafficComplete(); }

const std::shared_ptr<std::list<std::shared_ptr<KxMapCanvas::GroupIconRenderData>>>&
KxMapCanvas::GetGroupIconRenderData() const {
  // Passes on a reference to the cull system's own pointer, so it follows later changes there. The
  // pointer can be null as long as no render data has been added.
  return m_cullSystem->GetGroupIconRenderData();
}

void KxMapCanvas::AddGroupIconRenderData(const std::shared_ptr<GroupIconRenderData>& renderData) {
  m_cullSystem->AddGroupIconRenderData(renderData);
}

void KxMapCanvas::AddCullObjectPresentation(const std::shared_ptr<KxMapCullObjectPresentation>& presentation) {
  m_cullSystem->AddCullObjectPresentation(presentation);
}

// The origin is only stored on the canvas; the camera manager needs just the size and the pixel
// density.
void KxMapCanvas::Resize(const Kx::math::Point2<int>& origin, unsigned width, unsigned height, float dpi) {
  m_x = origin[0];
  m_y = origin[1];
  m_width = width;
  m_height = height;
  m_dpi = dpi;
  m_cameraManager->SetScreenSize(width, height, dpi);
}

void KxMapCanvas::Resize(int x, int y, unsigned width, unsigned height) {
  // Keeps the present density, for a host that moves or resizes the view on the same screen.
  Resize(Kx::math::Point2<int>(x, y), width, height, m_dpi);
}

// Label data and group icons live in different objects, the viewing algorithm and the cull system,
// so both have to be told. The flag records the clearing for code that runs later.
void KxMapCanvas::ClearLabelData() {
  m_viewingAlgorithm->ClearLabelData();
  m_cullSystem->ReleaseGroupIcons();
  m_labelsJustCleared = true;
}

void KxMapCanvas::ReloadTileData(eTileDataType type) { m_viewingAlgorithm->ReloadTileData(type); }

// The order matters: aim at the new ground, advance by dt, then correct, and only then hand the
// result to the camera. That way the camera never receives a height below the ground.
void KxMapCanvas::AdjustCameraAltitude(double height, float dt) {
  // Never under the ground: ground that rises above the camera lifts it at
  // once. Ground below it, the camera comes down onto by the host's clock;
  // a change of the ground under a tenth of a pixel does not start that
  // again, the camera takes it within the time left.
  const bool below = height < m_elevationEase.Value();
  // The last argument is the time the move may take. From 120 down to ground at 80 it is the
  // shorter of kElevationEaseSeconds and the camera's transition time, so a transition time of 0
  // drops the camera at once. From 80 up to 120, or at equal height, it is 0.
  m_elevationEase.Aim(height, StillDistance(),
                      below ? std::min(kElevationEaseSeconds, m_cameraManager->TransitionTime()) : 0.0);
  m_elevationEase.Step(dt);
  // A rise smaller than StillDistance() does not restart the ease, so the value can still lie
  // slightly under the new ground after the step. Aiming again with no tolerance and no duration
  // closes that gap, and the step of 0.0 applies it without letting time pass.
  if (m_elevationEase.Value() < height) {
    m_elevationEase.Aim(height, 0.0, 0.0);
    m_elevationEase.Step(0.0);
  }
  m_cameraManager->SetElevation(m_elevationEase.Value());
}

// Reads the live objects and takes no lock itself, so it must not run while another thread changes
// them. A host on another thread uses GetLatchedCanvasState, which returns a stored copy.
void KxMapCanvas::GetCanvasState(IKxMapEngine::EngineState& out) const {
  const KxMapCamera& camera = m_cameraManager->GetMasterCamera();
  const Kx::math::LatLonHeight origin = Kx::math::DM5Position::toLatLonHeight(camera.GetOrigin());
  // Longitudes in [-180, 180), whichever copy of the world camera and
  // vehicle stand in.
  out.m_latitude = origin.Latitude();
  // A camera that has travelled east to 190 degrees is reported at -170, and exactly 180 becomes
  // -180.
  out.m_longitude = Kx::math::wrapDeg(origin.Longitude());
  out.m_heading = camera.GetHeading();
  out.m_height = static_cast<float>(origin.HeightMeters());
  out.m_fieldOfView = camera.GetFov();
  out.m_declination = camera.GetDeclination();
  const Kx::math::LatLonHeight vehicle = m_vehicle->GetPositionLatLonHeight();
  out.m_vehicleLatitude = vehicle.Latitude();
  out.m_vehicleLongitude = Kx::math::wrapDeg(vehicle.Longitude());
  out.m_vehicleHeading = static_cast<float>(m_vehicle->GetHeading());
  out.m_zoom = camera.GetZoom();
  out.m_zoomLevel = static_cast<int>(m_viewingAlgorithm->GetZoomLevel());
  out.m_interactionMode = m_cameraManager->GetInteractionMode();
  out.m_renderingMode = m_cameraManager->GetRenderingMode();
  out.m_animating = m_cameraManager->IsAnimating();
  // The request pass visits a bounded tree: the counts fit.
  out.m_failedTiles = static_cast<int>(m_viewingAlgorithm->FailedTiles());
  out.m_refusedTiles = static_cast<int>(m_viewingAlgorithm->RefusedTiles());
  out.m_awaitedTiles = static_cast<int>(m_viewingAlgorithm->AwaitedTiles());
  // Written every time, so a state object that the host reuses carries no old values in these
  // fields.
  for (int& reserved : out.m_reserved) reserved = 0;
  // The footprints come from the shared statistics instance, so they are not figures for this
  // canvas alone.
  const KxMapStatistics* statistics = KxMapStatistics::Instance();
  out.m_gpuFootprint = statistics->GPUFootprint();
  out.m_gpuTextureFootprint = statistics->GPUTextureFootprint();
  out.m_gpuVboFootprint = statistics->GPUVboFootprint();
  out.m_alwaysTrue = true;
  out.m_optimalTileSet = m_viewingAlgorithm->HasOptimalTileSet();
  out.m_sceneComplete = IsSceneComplete();
  out.m_trafficComplete = IsTrafficComplete();
}

void KxMapCanvas::GetLatchedCanvasState(IKxMapEngine::EngineState& out) const {
  // From the moment a change is made until the frame that draws it, the
  // state shows the old picture: a call or a view document the latched
  // state does not have yet, queued or being taken, keeps it from complete.
  std::lock_guard<std::mutex> json(m_jsonMutex);
  // Taken second, after m_jsonMutex, to match ProcessJSONQueue. Both stay held to the end, so the
  // copy, the counters, the queue and the flag belong to the same moment.
  std::lock_guard<std::mutex> lock(m_stateMutex);
  out = m_latchedState;
  // If five changes were noted and the latched state holds four, the picture is still behind. Only
  // m_sceneComplete is overridden in the host's copy; the other fields keep their latched values
  // and m_latchedState itself is not changed.
  if (m_changesLatched != m_changesNoted || !m_jsonQueue.empty() || m_documentsUnlatched) {
    out.m_sceneComplete = false;
  }
}

void KxMapCanvas::NotePictureChange() {
  std::lock_guard<std::mutex> lock(m_stateMutex);
  // A count and not a flag, so that a change arriving during a frame is not lost. If a frame has
  // taken 5 and another call raises the count to 6, the two numbers differ and the sixth change
  // still counts as outstanding.
  ++m_changesNoted;
}

void KxMapCanvas::NoteChangesTaken() {
  std::lock_guard<std::mutex> lock(m_stateMutex);
  // Remembers how many changes the frame being prepared includes. Changes noted after this moment
  // are left for a later frame.
  m_changesTaken = m_changesNoted;
}

void KxMapCanvas::RunQueuedCall(const std::function<void()>& call, double transitionTime) {
  // Held for the whole call, so nothing else that locks the scene runs in between. The mutex is
  // not recursive: a queued call that locks m_sceneMutex itself would block for good.
  std::lock_guard<std::mutex> scene(m_sceneMutex);
  // Resets the transition time in its destructor, so the reset also happens when the call throws.
  // Being declared after the lock, it is destroyed first, and the reset still takes place under
  // m_sceneMutex.
  struct CallTime {
    KxMapCameraManager& camera;
    ~CallTime() { camera.SetCallTransitionTime(std::nullopt); }
  } callTime{*m_cameraManager};
  // Set only once the guard exists, so from here on no way out of the function can leave this
  // call's time in force for the next one.
  callTime.camera.SetCallTransitionTime(transitionTime);
  call();
}
