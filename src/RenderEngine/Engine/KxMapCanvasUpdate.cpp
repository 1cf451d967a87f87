// The canvas's frame step and build step: animations, vehicle and camera,
// tile selection and render sets, culling, camera altitude, sky, queued
// reconfiguration, shape models, statistics, debug text and the latched state.
#include <algorithm>
#include <climits>
#include <cmath>
#include <ctime>
#include <sstream>
#include <utility>

#include "RenderEngine/Builders/KxMapGroupIconBuilder.h"
#include "RenderEngine/Camera/KxMapCameraManager.h"
#include "RenderEngine/Camera/KxMapViewingAlgorithm.h"
#include "RenderEngine/Config/KxEnumToString.h"
#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapStyleParamsUtil.h"
#include "RenderEngine/Culling/KxMapBaseCullSystem.h"
#include "RenderEngine/Engine/KxMapCanvas.h"
#include "RenderEngine/Culling/KxMapGroupIcon.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "RenderEngine/Engine/KxMapTileCache.h"
#include "RenderEngine/Overlays/KxMapVehicle.h"
#include "RenderEngine/Overlays/KxMapBreadcrumbTrail.h"
#include "RenderEngine/Overlays/KxMapEphemeris.h"
#include "RenderEngine/Overlays/KxMapPreethamSkyDome.h"
#include "RenderEngine/Overlays/KxMapScale.h"
#include "RenderEngine/Overlays/KxMapScreenText.h"
#include "RenderEngine/Overlays/KxMapStatisticsGraphs.h"
#include "RenderEngine/Renderers/KxMapLandmarkRenderer.h"
#include "foundation/FoundationFactory.h"
#include "foundation/Math/GlobalGrid.h"
#include "foundation/Time.h"

namespace {

// The sky is recomputed at most this often, in seconds of the sky clock.
constexpr time_t kSkyUpdateInterval = 60;
// The side of each statistics graph, pixels.
constexpr unsigned kStatisticsGraphSize = 64;
constexpr double kMegabyte = 1048576.0;
constexpr double kDegreesToRadians = 3.141592653589793 / 180.0;

unsigned ZoomBound(const KxMapConfHandle<double>& bound) {
  return KxMapStyleParamsUtil::TruncateToUnsigned(bound.GetOr(9.0));
}

}  // namespace

unsigned KxMapUpdatesPerSecond(float dt) {
  const float rate = 1.0f / dt;
  if (!(dt > 0) || !(rate < static_cast<float>(UINT_MAX))) return UINT_MAX;
  return static_cast<unsigned>(rate);
}

double KxMapSkyTurbidity(double sunriseSunset, double day, double night, double perElevation,
                         double sunElevation) {
  const double target = sunElevation <= 0 ? day : night;
  const double sign = target >= sunriseSunset ? 1.0 : -1.0;
  const double wholeRadians = std::fabs(std::trunc(sunElevation));
  const double turbidity = sunriseSunset + sign * wholeRadians * perElevation;
  return std::clamp(turbidity, std::min(sunriseSunset, target), std::max(sunriseSunset, target));
}

unsigned CountBytesInRenderSet(const std::shared_ptr<KxMapRenderSet>& renderSet) {
  unsigned bytes = 0;
  if (!renderSet) return bytes;
  for (const auto& entry : *renderSet) {
    if (entry.second.first) bytes += entry.second.first->SizeInBytes();
  }
  return bytes;
}

void KxMapCanvas::Update(float dt, uint64_t frame) {
  std::lock_guard<std::mutex> scene(m_sceneMutex);
  m_updatesPerSecond = KxMapUpdatesPerSecond(dt);
  m_pulser.Update(dt);
  m_textureAnimator.Update(dt);
  HoldRouteHighlight();
  m_blendAnimator.Update(dt);
  UpdateTrafficBlend(dt);
  // On the ground drawn so far before it moves: the car of a view made over
  // ground its configuration's views drew stands on it from the first frame.
  KeepVehicleOnGround();
  m_vehicle->Update(dt);
  m_vehicle->SettleWithin(StillDistance());

  // Tiles made while following the vehicle learn where it is.
  std::optional<Kx::math::Point3<double>> vehiclePosition;
  if (m_cameraManager->GetInteractionMode() == IKxMapEngine::eInteractionMode_FollowVehicle) {
    vehiclePosition = m_vehicle->GetPositionDM5().Raw();
  }
  m_tileCache->UpdateVehiclePos(m_viewingAlgorithm, vehiclePosition);

  UpdateScreenAnnotations(dt);
  // A parameter handle stays empty when the document made its key a list.
  m_breadcrumbTrail->SetZoomLevel(m_viewingAlgorithm->GetZoomLevel(),
                                  m_doubleParams[IKxMapEngine::eParameterDouble_EyeDistance].GetOr(1.0));
  if (m_boolParams[IKxMapEngine::eParameterBool_RecordBreadcrumbs].GetOr(false)) {
    m_breadcrumbTrail->Add(m_vehicle->GetPositionDM5());
  }
  m_cameraManager->Update(dt, m_vehicle);
  const double elevation = m_elevationEase.Value();
  KeepCameraOnGround(dt);
  KeepEyeAboveGround();
  RebuildForMergedDocuments();
  FollowBuriedTiles();
  UpdateTiles(dt, frame);
  // Again on the ground this frame draws, which may stand higher under the
  // camera and the eye than the last frame's did (or be the first drawn):
  // no frame draws the camera under its own ground.
  KeepCameraOnGround(0.0f);
  m_elevationMoved = m_elevationEase.Value() != elevation;
  KeepEyeAboveGround();
  KeepVehicleOnGround();
  UpdateCulling(dt);
  const KxMapConfHandle<double>& adiLatitude = m_doubleParams[IKxMapEngine::eParameterDouble_AdiLatitude];
  const KxMapConfHandle<double>& adiLongitude = m_doubleParams[IKxMapEngine::eParameterDouble_AdiLongitude];
  if (adiLatitude && adiLongitude) {
    m_vehicle->SetADIEndpoint(Kx::math::latLonToGlobal(adiLatitude.Get(), adiLongitude.Get(), 0));
  }
  UpdateSkyClock();
  const bool reconfigured = ProcessJSONQueue();
  if (reconfigured) {
    UpdateSky();
    m_viewingAlgorithm->Clear();
    // The tiles to come are built in the merged documents.
    m_tileCache->TakeDocumentRevision(m_conf->DocumentRevision());
  }
  CheckModelVBOBaker();
  UpdateStatisticsGraphs();
  UpdateCompleteness(reconfigured);
  UpdateDebugInfo(m_viewingAlgorithm->BytesTotal(), m_viewingAlgorithm->TilesTotal());

  if (m_latchHook) m_latchHook();
  IKxMapEngine::EngineState state;
  GetCanvasState(state);
  std::lock_guard<std::mutex> lock(m_stateMutex);
  m_latchedState = state;
  m_changesLatched = m_changesTaken;
  m_documentsUnlatched = false;
}

void KxMapCanvas::RebuildInCurrentContext() {
  {
    std::lock_guard<std::mutex> lock(m_sceneMutex);
    // Only GL names are lost: the placement keeps what it placed, and the
    // tiles that come back, in whatever order, settle on what they are.
    // The buried tiles' objects leave it; the group icons, whose geometry
    // was in the old context, form again.
    m_viewingAlgorithm->Clear();
    m_renderSets.clear();
    m_cullRenderInstructions.reset();
    m_cullSystem->ReleaseGroupIcons();
    m_fbo.Disable();
  }
  NotePictureChange();
}

void KxMapCanvas::UpdateTrafficBlend(float dt) {
  const double sign = m_showConfig.IsShown(ViewShowConfig::eFlag_TrafficHighlight) ? 1.0 : -1.0;
  const double blend = m_trafficBlend + dt * m_trafficDataBlendRate.Get() * sign;
  m_trafficBlend = static_cast<float>(std::fmin(1.0, std::fmax(0.0, blend)));
}

void KxMapCanvas::RebuildForMergedDocuments() {
  // Merged at once on the host's thread; the views of the configuration
  // show it from their next frame. Cached styles follow by themselves; the
  // built tiles keep their old look drawn until built again.
  const uint64_t revision = m_conf->DocumentRevision();
  if (revision != m_documentRevision) {
    m_documentRevision = revision;
    UpdateSky();
    ReadDocumentSettings();
  }
  if (m_tileCache->TakeDocumentRevision(revision)) m_viewingAlgorithm->ReloadStyledData();
}

void KxMapCanvas::UpdateTiles(float dt, uint64_t frame) {
  const IKxMapEngine::eRasterEnable raster = GetRasterState();
  const eKxMapLoadedCriteria loaded =
      KxMapGetLoadedCriteria(m_showConfig, raster, m_viewingAlgorithm->GetZoomLevel(),
                             ZoomBound(m_trafficFlowZoomUpperBound), ZoomBound(m_trafficIncidentZoomUpperBound));
  std::vector<eKxMapLoadedCriteria> renderCriteria;
  for (eKxMapLoadedCriteria single :
       {eKxMapLoadedCriteria_Roads, eKxMapLoadedCriteria_Regions, eKxMapLoadedCriteria_Route,
        eKxMapLoadedCriteria_Landmarks, eKxMapLoadedCriteria_TrafficIncidents}) {
    if (loaded & single) renderCriteria.push_back(single);
  }
  renderCriteria.push_back(eKxMapLoadedCriteria(eKxMapLoadedCriteria_Roads | eKxMapLoadedCriteria_Regions));
  if (raster != IKxMapEngine::eRasterEnable_None) {
    renderCriteria.push_back(KxMapGetRasterRenderCriteria(raster));
  }

  if (ShowTerrain()) {
    m_viewingAlgorithm->SetEyePlace(Kx::math::globalWrapPoint(m_cameraManager->GetMasterCamera().GetEyePosition()));
  } else {
    m_viewingAlgorithm->SetEyePlace(std::nullopt);
  }
  m_viewingAlgorithm->InitForFrame(m_cameraManager, m_styleFactory, loaded, renderCriteria,
                                   ViewShowHelper::toMask(m_showConfig), m_behaviorConfig, frame, dt);
  m_renderSets = m_viewingAlgorithm->GetRenderSetMap();
  m_roadRenderSetBytes = CountBytesInRenderSet(GetRenderSet(eKxMapLoadedCriteria_Roads));
  m_viewingAlgorithm->PruneTree();
  // The frame that cleared the labels rebuilds none yet: the scale bar,
  // which asks for its text on the build step, gets freed cells before the
  // tiles' rebuilds take them all.
  if (!std::exchange(m_labelsJustCleared, false)) m_viewingAlgorithm->BuildText();
  m_tileCache->UpdateTimer(dt, frame);
  m_landmarkRenderer->UpdateTimer(dt, frame);
  m_hasOptimalTrafficHighlightSet = m_viewingAlgorithm->HasOptimalTrafficHighlightSet();
  m_hasOptimalTileSet = m_viewingAlgorithm->HasOptimalTileSet();
}

void KxMapCanvas::UpdateCulling(float dt) {
  m_cullSystem->EnableLayer(eKxMapLayer(7), m_showConfig.IsShown(ViewShowConfig::eFlag_Text3D));
  // A tile places its road labels for where the vehicle was when it was
  // made; at rest they stand where a tile made now would place them, so
  // that the still picture follows the state, not the way there. Moved,
  // they are placed afresh.
  const bool still = !m_cameraManager->IsAnimating() && m_vehicle->IsSettled(StillDistance());
  const bool anchorsMoved = still && m_cullSystem->StandFor(m_tileCache->VehiclePosition());
  m_placementSettled = m_hasOptimalTileSet && !anchorsMoved;
  m_cullRenderInstructions = m_cullSystem->Update(
      m_showConfig, GetRenderSet(eKxMapLoadedCriteria(eKxMapLoadedCriteria_Roads | eKxMapLoadedCriteria_Regions)),
      GetRenderSet(eKxMapLoadedCriteria_VectorData), GetRenderSet(eKxMapLoadedCriteria_TrafficIncidents),
      m_viewingAlgorithm, dt, m_placementSettled, m_hasOptimalTrafficHighlightSet, m_annotationModelLayers,
      m_annotationBillboardLabelLayers, KxMapGetRasterRenderCriteria(GetRasterState()));

  // Group icons made or counted anew by this step are built off the
  // rendering thread, each on its own: the view draws them in an order of
  // their own, not in the order they were built.
  if (const auto icons = m_cullSystem->GetAndClearGroupIconsBuildData()) {
    for (const KxMapGroupIcon& icon : *icons) {
      m_renderQueue->push(std::make_shared<KxMapGroupIconBuilder>(
          m_renderInterface, shared_from_this(), std::make_shared<std::deque<KxMapGroupIcon>>(1, icon)));
    }
  }
}

std::optional<double> KxMapCanvas::GroundUnder(const Kx::math::Point3<double>& where) const {
  if (!ShowTerrain()) return 0.0;
  // The world's own point: at the 180th meridian (the grid's east edge) or
  // on a copy of the world beside it, the ground of the tile east of it, as
  // at Greenwich.
  const Kx::math::Point3<double> place = Kx::math::globalWrapPoint(where);
  const eKxMapLoadedCriteria terrain = KxMapGetRasterRenderCriteria(GetRasterState());
  // Only tiles with their heights: a terrain tile without them (its
  // heightmap refused or not there) draws no ground at all.
  const std::shared_ptr<KxMapTile> tile =
      m_viewingAlgorithm->RenderableTileAtPoint(terrain, place, KxMapViewingAlgorithm::Tiles::Ground);
  if (tile) return tile->ElevationAtPoint(place);
  // Off the ground drawn (a camera high over it sees it only far ahead, a
  // car out of sight): the drawn ground nearest to the place, never a tile
  // the cache happens to hold there, which would leave the heights to the
  // way there. Coming down onto it brings the ground under it into view.
  return m_viewingAlgorithm->NearestDrawnGround(terrain, place);
}

void KxMapCanvas::KeepCameraOnGround(float dt) {
  // The frame step has moved the camera over the map; it is placed on the
  // ground under its look-at point before anything looks through it. The
  // ground is the one drawn last: this frame's tiles are chosen by this
  // camera.
  const Kx::math::Point3<double> place = m_cameraManager->GetMasterCamera().GetOrigin().Raw();
  const std::optional<double> ground = GroundUnder(place);
  if (ground) {
    // Moving over the map the camera keeps to the ground exactly, up a hill
    // and down again; what is left is a change of the ground itself
    // (terrain switched on or off, finer heights drawn, a height of its
    // own from the view document).
    if (m_groundPlace) {
      if (const std::optional<double> there = GroundUnder(*m_groundPlace)) m_elevationEase.Shift(*ground - *there);
    }
    m_groundPlace = place;
    AdjustCameraAltitude(*ground, dt);
  } else {
    // No ground drawn at all (terrain nowhere drawn yet, or none served
    // there): the camera eases to the height a view made here stands at,
    // never keeping the last ground's, which would leave it to the way
    // there. Ground found later takes it from where it stands.
    m_groundPlace.reset();
    m_elevationEase.Aim(m_documentHeight, StillDistance(),
                        std::min(kElevationEaseSeconds, m_cameraManager->TransitionTime()));
    m_elevationEase.Step(dt);
    m_cameraManager->SetElevation(m_elevationEase.Value());
  }
}

void KxMapCanvas::KeepEyeAboveGround() {
  if (!ShowTerrain()) return;
  // Clear of the ground drawn under the eye (behind the view, the drawn
  // ground nearest it) and of the heights of the tile under it that the
  // view asks for, whichever stands higher: never of a tile the cache
  // happens to hold there, which would leave the tilt to the way there.
  m_cameraManager->KeepEyeAboveGround([this](const Kx::math::Point3<double>& eye) {
    std::optional<double> ground = GroundUnder(eye);
    const Kx::math::Point3<double> place = Kx::math::globalWrapPoint(eye);
    if (const std::shared_ptr<KxMapTile> under = m_viewingAlgorithm->EyeGroundTile(place)) {
      const double held = under->ElevationAtPoint(place);
      ground = ground ? std::max(*ground, held) : held;
    }
    return ground;
  });
}

std::optional<double> KxMapCanvas::EyeOverGround() const {
  const Kx::math::Point3<double> eye = m_cameraManager->GetMasterCamera().GetEyePosition();
  const std::optional<double> ground = GroundUnder(eye);
  if (!ground) return std::nullopt;
  return eye[2] - *ground;
}

void KxMapCanvas::KeepVehicleOnGround() {
  // Every frame, not only at a fix: a car parked before the ground under it
  // was drawn, or over terrain switched on or off since, stands on it too.
  const Kx::math::DM5Position& fix = m_vehicle->GetFixPositionDM5();
  const std::optional<double> ground = GroundUnder(fix.Raw());
  if (!ground) {
    // No ground drawn at all: at the height of the host's fix, as a view
    // made here shows it.
    m_vehicleOnGround = false;
    if (fix.ElevationMeters() != m_fixHeight) m_vehicle->SetElevationDM5(m_fixHeight);
    return;
  }
  // The first ground found under a car that stood on none (a view's first
  // frames, terrain nowhere drawn yet) takes it at once: the height it
  // stood at was no ground's, and gliding from there would draw it inside
  // the hill.
  if (!std::exchange(m_vehicleOnGround, true)) {
    m_vehicle->LandAt(*ground);
  } else if (*ground != fix.ElevationMeters()) {
    m_vehicle->SetElevationDM5(*ground);
  }
}

void KxMapCanvas::UpdateSkyClock() {
  time_t now = m_fixedSkyTime ? *m_fixedSkyTime : Kx::Foundation::FoundationFactory::GetTimeObj()->time(nullptr);
  const int artificialTime = KxMapStyleParamsUtil::TruncateToInt(m_artificialTime.Get(), 0);
  if (artificialTime != 0) {
    m_artificialTimeOffset += artificialTime;
    now += m_artificialTimeOffset;
  }
  if (now <= m_lastSkyUpdate + kSkyUpdateInterval) return;
  m_lastSkyUpdate = now;

  tm utc;
  if (!gmtime_r(&now, &utc)) return;  // a clock beyond the calendar
  const Kx::math::Point3<double> lookAt = m_cameraManager->GetLookAtPoint();
  m_ephemeris->Update(&utc, Kx::math::globalToLat(lookAt) * kDegreesToRadians,
                      Kx::math::globalToLon(lookAt) * kDegreesToRadians);
  const double turbidity =
      KxMapSkyTurbidity(m_sunriseSunsetTurbidity.Get(), m_dayTurbidity.Get(), m_nightTurbidity.Get(),
                        m_turbidityPerSunElevation.Get(), m_ephemeris->SunElevation());
  m_skyDome->Update(GroundColor(), m_ephemeris->SunAzimuth(), m_ephemeris->SunElevation(), turbidity,
                    m_skyAlphaScale.Get());
}

void KxMapCanvas::CheckModelVBOBaker() {
  std::shared_ptr<Kx::openGLMap::ModelVBODeliverable> delivered = m_modelBaker.Deliver();
  if (!delivered) return;
  // Models taken off the view have expired; their entries go with the next delivery.
  m_shapeModelBuffers.remove_if([](const auto& entry) { return entry.expired(); });
  m_shapeModelBuffers.push_back(delivered);
}

void KxMapCanvas::UpdateStatisticsGraphs() {
  if (!m_showConfig.IsShown(ViewShowConfig::eFlag_StatisticsGraph)) {
    m_statisticsGraphs.reset();
    return;
  }
  if (!m_statisticsGraphs) {
    m_statisticsGraphs = std::make_shared<KxMapStatisticsGraphs>(m_textureLoader, kStatisticsGraphSize);
  }
  m_statisticsGraphs->Update();
}

void KxMapCanvas::UpdateDebugInfo(unsigned bytesTotal, unsigned tilesTotal) {
  if (!m_showDebugInfo.GetOr(false)) {
    m_screenText->SetText("");
    return;
  }
  std::ostringstream text;
  text.precision(2);
  text << "C-Tot:" << bytesTotal / kMegabyte << "MB Ren:" << m_roadRenderSetBytes / kMegabyte
       << "MB TTC:" << tilesTotal << " NodeCount:" << m_viewingAlgorithm->NodeCount() << "\n";
  text << "RenderBehavior:" << rbToString(m_behaviorConfig.RenderBehavior()) << "\n";
  text << "Orient:" << KxEnumToString::toString(m_cameraManager->GetOrientation()) << "\n";
  text << "Interact:" << KxEnumToString::toString(m_cameraManager->GetInteractionMode()) << "\n";
  text << "CamZoom:" << m_cameraManager->GetZoom() << "\n";
  text << "UPS:" << m_updatesPerSecond << "\n";
  text << "Declination:" << m_cameraManager->GetTargetDeclination(m_cameraManager->GetRenderingMode()) << "\n";
  text << IKxMapEngine::GetVersionNumber() << ":D\n";
  if (GetRasterState() != IKxMapEngine::eRasterEnable_None) {
    text << "Raster:" << KxEnumToString::toString(GetRasterState()) << "\n";
  }
  text << (IsSceneComplete() ? "scene: complete" : "scene: incomplete") << "\n";
  m_screenText->SetText(text.str());
}

void KxMapCanvas::Build() {
  // The build thread takes its own copy: the rendering thread rebuilds the
  // master camera meanwhile.
  const KxMapCamera camera = m_cameraManager->MasterCameraCopy();
  m_modelBaker.Build();
  if (m_boolParams[IKxMapEngine::eParameterBool_ShowMapScale].GetOr(false)) {
    m_scale->Build(camera);
  }
  m_screenText->Build(camera);
}
