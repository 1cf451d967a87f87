/*
 * Keeps the map's cull objects with their presentations, tests whether each may hold its place on
 * screen, and turns the outcome into render instructions. Objects come in from tiles and from the
 * host's layers; their heights, matrices and fades are then updated, and the scene tests are asked
 * against the current camera and render sets. The object map and the visible list are the state
 * nearly everything here shares. Frame numbers stamp decisions, scene changes and touched places,
 * so that an earlier decision can be reused while nothing it rests on has changed. BeginFrame
 * advances that number and has to run before the stamps of a new frame are made.
 */
#include "RenderEngine/Culling/KxMapBaseCullSystem.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <optional>
#include <set>

#include "RenderEngine/Camera/KxMapCamera.h"
#include "RenderEngine/Camera/KxMapCameraManager.h"
#include "RenderEngine/KxMapPickableGroupIcon.h"
#include "RenderEngine/Camera/KxMapViewingAlgorithm.h"
#include "RenderEngine/Camera/ViewShowConfig.h"
#include "RenderEngine/Config/KxMapViewConfReader.h"
#include "RenderEngine/Overlays/KxMapAnnotation3D.h"
#include "RenderEngine/Overlays/KxMapAnnotationModel.h"
#include "RenderEngine/Overlays/KxMapAnnotationUtils.h"
#include "RenderEngine/Overlays/KxMapVehicle.h"
#include "RenderEngine/Culling/KxMapCullImmunities.h"
#include "RenderEngine/Culling/KxMapCullObjectPresentation.h"
#include "RenderEngine/Culling/KxMapCullRenderInstructions.h"
#include "RenderEngine/Culling/KxMapGroupIcon.h"
#include "RenderEngine/Engine/KxMapTile.h"
#include "RenderEngine/Gpu/KxMapTexture.h"
#include "RenderEngine/Proxy/KxMapTrafficData.h"
#include "foundation/Log.h"
#include "foundation/Math/GlobalGrid.h"
#include "foundation/Math/OrientedBoundingTetragon2.h"

using Kx::Foundation::LogLevel_Info;

KX_LOG_INIT();
static Kx::Foundation::Topic s_annotationTopic("annotationTest");

namespace {

// A missing set counts as an empty one, so callers can pass null for something that is not drawn.
bool Empty(const std::shared_ptr<KxMapRenderSet>& set) { return !set || set->empty(); }

// A tile is in the scene when a render set holds it; with neither set, when
// the viewing algorithm sees it.
bool TileInScene(const Kx::math::QuadCoord& tile, const std::shared_ptr<KxMapRenderSet>& roadSet,
                 const std::shared_ptr<KxMapRenderSet>& vectorSet,
                 const std::shared_ptr<KxMapViewingAlgorithm>& viewingAlgorithm) {
  const bool inVector = !Empty(vectorSet) && vectorSet->count(tile) != 0;
  if (Empty(roadSet)) {
    if (Empty(vectorSet)) return viewingAlgorithm && viewingAlgorithm->IsVisible(tile);
    return inVector;
  }
  return roadSet->count(tile) != 0 || inVector;
}

bool LayerDisabled(const std::map<eKxMapLayer, bool>& layers, eKxMapLayer layer) {
  auto found = layers.find(layer);
  // A layer absent from the map counts as enabled; only an explicit false disables it.
  return found != layers.end() && !found->second;
}

bool TakesPart(eKxMapProjectionStyle object, eKxMapProjectionStyle frame) {
  return object == eKxMapProjectionStyle_2DAnd3D || object == frame;
}

// A tile's icon from its traffic (an incident, a speed, a camera or a
// trap), drawn only on the tiles whose incidents show.
bool TrafficIconHidden(const KxMapCullObject& object, const Kx::math::QuadCoord& tile,
                       const std::shared_ptr<KxMapRenderSet>& incidentSet) {
  if (!KxMapTrafficData::IsIconLayer(object.GetAnnotationLayer())) return false;
  return Empty(incidentSet) || !incidentSet->count(tile);
}

}  // namespace

KxMapBaseCullSystem::KxMapBaseCullSystem(const std::shared_ptr<KxMapConf>& conf,
                                         const std::shared_ptr<KxMapCameraManager>& cameraManager,
                                         const std::shared_ptr<IKxMapCulledVehicle>& vehicle,
                                         const std::shared_ptr<KxMapGlyphServer>& glyphServer)
    : m_conf(conf),
      m_cameraManager(cameraManager),
      m_vehicle(vehicle),
      m_glyphServer(glyphServer),
      m_immunities(std::make_shared<KxMapCullImmunities>()) {
  // These are live handles, not copies: the cutoff, the fraction and the switches are read again
  // at each use, so an in-place change of the configuration takes effect without making this
  // object anew.
  const KxMapViewConfReader reader(conf, s_annotationTopic);
  m_text3dCutoffParam = reader.Live<double>("text.switch_2d_3d_declination");
  m_visibilityFractionParam = reader.Live<double>("text.visibility_fraction_3d");
  m_dangerConeEnabled = reader.Live<bool>("view.danger_cone.enabled");
  m_flatLabelPersistenceRange = reader.Live<double>("text.flat_label_persistence_zoom_range");
  m_dangerCone = std::make_unique<KxMapDangerCone>("view.danger_cone", conf, m_immunities,
                                                   Kx::math::Point3<double>(0, 0, 0), 0.0);
  m_cullByNear = reader.Live<bool>("view.defaults.cull_by_near");
  m_visibleObjectList = std::make_shared<KxMapVisibleObjectList>(conf);
}

KxMapBaseCullSystem::~KxMapBaseCullSystem() = default;

const KxMapCamera& KxMapBaseCullSystem::MasterCamera() const { return m_cameraManager->GetMasterCamera(); }

void KxMapBaseCullSystem::RankAroundCamera() { m_rank = KxMapCullRank(MasterCamera().GetOrigin().Raw()[0]); }

bool KxMapBaseCullSystem::RejectedText(const KxMapCullObject& object) const {
  const KxMapCRC checkSum = object.GetCheckSum();
  // Rejection goes by checksum: an object whose checksum is null, or one that always shows, passes
  // whatever the host has rejected.
  return !object.AlwaysShow() && !KxMapCRC::null(checkSum) && IsRejected(checkSum);
}

bool KxMapBaseCullSystem::OutsideDistanceRange(const KxMapCullObject& object) const {
  const auto& range = object.GetCullDistanceRange();
  // A far limit that is not above 0 switches the whole range off, the near limit included. With a
  // range of 100 to 500, distances of exactly 100 and 500 are inside, while 99 and 501 are
  // outside.
  if (!(range.second > 0)) return false;
  // Grid units, elevation included, the short way round the world.
  const double distance =
      Kx::math::magnitude(Kx::math::globalShortDelta(MasterCamera().GetOrigin().Raw(), object.GetPositionDM5()));
  return distance > range.second || distance < range.first;
}

// One style holds for the whole frame. With a cutoff of -60, a camera at -45 gives 3D and one at
// -75 gives 2D; a declination equal to the cutoff counts as 3D.
eKxMapProjectionStyle KxMapBaseCullSystem::FrameStyle() const {
  return MasterCamera().GetDeclination() >= static_cast<float>(m_text3dCutoffParam.Get()) ? eKxMapProjectionStyle_3D
                                                                                          : eKxMapProjectionStyle_2D;
}

std::shared_ptr<KxMapCullRenderInstructions> KxMapBaseCullSystem::Update(
    const ViewShowConfig&, const std::shared_ptr<KxMapRenderSet>&, const std::shared_ptr<KxMapRenderSet>&,
    const std::shared_ptr<KxMapRenderSet>&, const std::shared_ptr<KxMapViewingAlgorithm>&, float, bool, bool,
    const KxMapAnnotationModelLayers&, const KxMapAnnotationBillboardLabelLayers&, eKxMapLoadedCriteria) {
  // The arguments are ignored here and a freshly made instructions object comes back, never null.
  return std::make_shared<KxMapCullRenderInstructions>();
}

void KxMapBaseCullSystem::Reset(const KxMapAnnotation3DLayers& annotations3D, const KxMapAnnotationModelLayers& models,
                                const KxMapAnnotationBillboardLabelLayers& billboardLabels) {
  // The plain Reset empties the object map, the host's objects included, so those are entered
  // again at once. Objects of tiles come back only when their tiles are harvested again.
  Reset();
  HarvestCanvasCullObjects(annotations3D, models, billboardLabels);
}

// The result depends on the order of the values as well as on the values, so a caller has to feed
// its inputs in a fixed order for two signatures to be comparable.
uint64_t KxMapMixSignature(uint64_t signature, uint64_t value) {
  // Combined, then spread over all 64 bits, so that a change anywhere shows.
  uint64_t h = signature ^ (value + 0x9e3779b97f4a7c15ULL + (signature << 6) + (signature >> 2));
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  return h;
}

// Condenses what is placed into one number and a few plain values, so that two frames can be
// compared without walking the objects twice. Object addresses go into the signature, which
// therefore has a meaning only within one run of the process.
KxMapBaseCullSystem::Placement KxMapBaseCullSystem::GetPlacement() const {
  Placement placement;
  uint64_t signature = 0;
  for (const auto& entry : m_systemObjects) {
    const auto& object = entry.first;
    const auto& presentation = entry.second;
    if (!object || !presentation) continue;
    // A fade that is drawn: one shown fading in, or one culled and still
    // drawn fading out.
    const bool culled = presentation->IsCulled();
    placement.fading = placement.fading || (presentation->InTransition() && (!culled || presentation->IsVisible()));
    // What the placement rests on: the objects in play, where they stand,
    // and which of them show or are grouped. One out of play that neither
    // shows nor is grouped (switched off, not drawn, its tile gone, on its
    // way out of the map) decides nothing.
    if (culled && !presentation->IsGrouped() &&
        !InThisScene(object, m_roadSet, m_vectorSet, m_viewingAlgorithm, m_enabledLayers))
      continue;
    signature = KxMapMixSignature(signature, reinterpret_cast<uintptr_t>(object.get()));
    // Three flags share one word: a culled object that is grouped gives 1 + 2 = 3, and 7 when it
    // uses the alpha effect too.
    signature = KxMapMixSignature(signature, (culled ? 1u : 0u) | (presentation->IsGrouped() ? 2u : 0u) |
                                                 (presentation->UsesAlphaEffect() ? 4u : 0u));
    const Kx::math::Point3<double> position = object->GetPositionDM5();
    for (int i = 0; i < 3; ++i) {
      const double coordinate = position[i];
      uint64_t bits = 0;
      // The bit pattern is mixed, not a rounded value, so even the smallest move of an object
      // changes the signature.
      std::memcpy(&bits, &coordinate, sizeof bits);
      signature = KxMapMixSignature(signature, bits);
    }
  }
  placement.shown = m_visibleObjectList->count();
  placement.heightsMoved = m_heightsMoved;
  signature = KxMapMixSignature(signature, placement.shown);
  // New rejections may take away what shows.
  signature = KxMapMixSignature(signature, m_rejectionsMade);
  placement.signature = KxMapMixSignature(signature, m_groupIconRenderData ? m_groupIconRenderData->size() : 0);
  return placement;
}

namespace {

uint64_t Mix(uint64_t signature, double value) {
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return KxMapMixSignature(signature, bits);
}

uint64_t Mix(uint64_t signature, const float* values, size_t count) {
  for (size_t i = 0; i < count; ++i) signature = Mix(signature, double(values[i]));
  return signature;
}

uint64_t MixSet(uint64_t signature, const std::shared_ptr<KxMapRenderSet>& set) {
  // A missing set mixes in 0 and an empty one 1, so the two stay apart; a set of three tiles mixes
  // in 4, then the coordinates and level of each.
  signature = KxMapMixSignature(signature, set ? set->size() + 1 : 0);
  if (!set) return signature;
  for (const auto& entry : *set) {
    signature = KxMapMixSignature(signature, entry.first.x);
    signature = KxMapMixSignature(signature, entry.first.y);
    signature = KxMapMixSignature(signature, entry.first.level);
  }
  return signature;
}

}  // namespace

// Digests what an object itself contributes to a cull decision: its position, its switches, its
// layer and whether its texture is loaded. StillDecided compares the result with the digest kept
// from the decision, so a state that influences culling has to be part of it, or a change would go
// unnoticed.
uint64_t KxMapBaseCullSystem::StateOf(const KxMapCullObject& object) {
  uint64_t state = 0;
  const Kx::math::Point3<double> position = object.GetPositionDM5();
  for (int i = 0; i < 3; ++i) state = Mix(state, position[i]);
  const auto texture = object.GetTexture();
  // The switches take the low five bits, the layer 32 bits from bit 8 on, and the count of bounds
  // starts at bit 40, so they do not overlap. An enabled object with a loaded texture on layer 3
  // has 1 + 8 + 0x300 = 0x309 here. The cast to uint32_t keeps a negative layer value from
  // spilling into the upper bits.
  const uint64_t flags = (object.IsEnabled() ? 1u : 0u) | (object.IsHidden() ? 2u : 0u) |
                         (object.IsRemoved() ? 4u : 0u) | (texture && texture->IsLoaded() ? 8u : 0u) |
                         (object.AlwaysShow() ? 16u : 0u) | (uint64_t(uint32_t(object.GetAnnotationLayer())) << 8);
  // Bounds are made with the object and change only for a group's icon,
  // whose place the grouping decides every frame: their count suffices.
  return KxMapMixSignature(state, flags | (uint64_t(object.RawRectBounds().size() + object.RawBoxBounds().size()) << 40));
}

// Signs what decisions rest on outside the objects themselves: the camera, the kinds and layers
// shown, rejections, immunities, render sets and the vehicle. A signature that differs from the
// last one voids all earlier decisions through SceneChanged. A new input to the cull tests has to
// be mixed in here too, or StillDecided would go on trusting answers made without it.
void KxMapBaseCullSystem::NoteScene() {
  const KxMapCamera& camera = MasterCamera();
  uint64_t scene = 0;
  const auto origin = camera.GetOrigin().Raw();
  for (int i = 0; i < 3; ++i) scene = Mix(scene, origin[i]);
  scene = Mix(scene, camera.GetCameraMatrix().m, 16);
  if (const auto& projection = camera.GetProjectionMatrixPtr()) scene = Mix(scene, projection->m, 16);
  const Kx::math::Vec2<float> size = camera.GetScreenSize();
  scene = Mix(scene, &size[0], 2);
  scene = KxMapMixSignature(scene, uint64_t(FrameStyle()));
  // Each switch has a bit of its own, so two switches that flip in the same frame, one on and one
  // off, still change the word.
  scene = KxMapMixSignature(scene, (m_text2DShown ? 1u : 0u) | (m_text3DShown ? 2u : 0u) |
                                       (m_annotations3DShown ? 4u : 0u) | (m_modelsShown ? 8u : 0u) |
                                       (m_billboardLabelsShown ? 16u : 0u) | (m_carShown ? 32u : 0u) |
                                       (m_cullByNear.Get() ? 64u : 0u) | (m_dangerConeEnabled.Get() ? 128u : 0u));
  for (const auto& [layer, enabled] : m_enabledLayers)
    scene = KxMapMixSignature(scene, (uint64_t(uint32_t(layer)) << 1) | (enabled ? 1u : 0u));
  scene = KxMapMixSignature(scene, m_rejectionsMade);
  scene = KxMapMixSignature(scene, reinterpret_cast<uintptr_t>(m_immunities.get()));
  scene = KxMapMixSignature(scene, m_immunities->Changes());
  scene = MixSet(MixSet(MixSet(scene, m_roadSet), m_vectorSet), m_incidentSet);
  scene = KxMapMixSignature(scene, reinterpret_cast<uintptr_t>(m_viewingAlgorithm.get()));
  scene = Mix(scene, m_visibilityFractionParam.Get());
  scene = Mix(scene, m_visibleObjectList->Limit());
  // The vehicle, which the danger cone follows and objects on its layer
  // stand, turn and scale with.
  if (m_vehicle) {
    const auto vehicle = m_vehicle->GetPositionDM5().Raw();
    for (int i = 0; i < 3; ++i) scene = Mix(scene, vehicle[i]);
    scene = Mix(scene, double(m_vehicle->GetHeading()));
    scene = Mix(scene, double(m_vehicle->GetScale()));
  }
  // An m_sceneChangedIn of 0 forces the change through even when the signatures are equal, so a
  // first scene is recorded whatever its signature happens to be.
  if (scene == m_sceneSignature && m_sceneChangedIn != 0) return;
  m_sceneSignature = scene;
  SceneChanged(m_frame);
}

// Voids every decision made before `frame`, because StillDecided refuses those older than
// m_sceneChangedIn; one made in `frame` itself stands. The single touches say nothing more after
// that and are dropped, and FileTouched runs last so that the index is emptied with them.
void KxMapBaseCullSystem::SceneChanged(uint64_t frame) {
  m_sceneChangedIn = frame;
  m_touched.clear();
  m_touchedTexts.clear();
  m_latestTouch = 0;
  FileTouched();
}

// Files all touched boxes in the spatial index and notes how many there were. Boxes appended later
// are not in the index; StillDecided walks them one by one from m_touchedFiled on. The index names
// boxes by their position in m_touched, so it must be filled again whenever entries are removed
// from that vector.
void KxMapBaseCullSystem::FileTouched() {
  m_touchedCells.Fill(m_touched.size(), [this](size_t i) { return m_touched[i].first; });
  m_touchedFiled = m_touched.size();
}

// Stamps what changed in the visible list with `frame` and returns how many changes were taken,
// also when there were so many that they became a scene change. A box concerns the objects near
// it, while a counted text concerns objects that carry the same text wherever they stand.
size_t KxMapBaseCullSystem::TakeListChanges(uint64_t frame) {
  if (!m_visibleObjectList->HasChanges()) return 0;
  auto& changes = m_listChanges;
  m_visibleObjectList->TakeChanges(changes);
  for (const auto& change : changes) {
    m_touched.emplace_back(change.box, frame);
    if (change.counted) m_touchedTexts[change.text] = frame;
  }
  m_latestTouch = std::max(m_latestTouch, frame);
  // Too much changed to tell what: every decision is made again.
  if (m_touched.size() >= kMostTouched) SceneChanged(frame);
  return changes.size();
}

// Drops touches older than `frame`. A touch matters to decisions made in its own frame or earlier,
// so `frame` must not be later than the oldest decision that is still to be reused; a touch
// dropped too early would leave an outdated decision standing.
void KxMapBaseCullSystem::ForgetTouchedBefore(uint64_t frame) {
  const auto old = [frame](const auto& entry) { return entry.second < frame; };
  m_touched.erase(std::remove_if(m_touched.begin(), m_touched.end(), old), m_touched.end());
  for (auto it = m_touchedTexts.begin(); it != m_touchedTexts.end();) it = old(*it) ? m_touchedTexts.erase(it) : std::next(it);
  // Worked out afresh from what is left. With nothing left it stays 0, which lets StillDecided
  // answer without searching.
  m_latestTouch = 0;
  for (const auto& touch : m_touched) m_latestTouch = std::max(m_latestTouch, touch.second);
  for (const auto& text : m_touchedTexts) m_latestTouch = std::max(m_latestTouch, text.second);
  FileTouched();
}

// Tells whether the last decision on a presentation can be used again instead of being tested
// anew. The order of events within a frame is not recorded, so a touch in the frame of the
// decision counts as later than it: for a decision made in frame 7, a touch in frame 7 or 8 voids
// it and one in frame 6 does not. The cheap comparisons come first and the spatial search last.
bool KxMapBaseCullSystem::StillDecided(const KxMapCullObjectPresentation& presentation) const {
  const uint64_t decided = presentation.DecidedIn();
  const KxMapCullObject& object = *presentation.CullObjectModel();
  if (decided == 0 || decided < m_sceneChangedIn) return false;
  // Group icons and objects with super group parameters never reuse a decision, because it also
  // depends on the other members.
  if (object.IsGroupOf() || object.GetSuperGroupParams()) return false;
  if (presentation.DecidedState() != StateOf(object)) return false;
  // At rest the range has no hysteresis: an answer only it kept is owed.
  if (object.CullOnRange() && presentation.RangeKeptByHysteresis(Kx::math::Vec2<float>(0.0f, 1.0f))) return false;
  // Nothing touched since: most objects on a still map, each asked at once.
  if (m_latestTouch < decided) return true;
  if (!KxMapCRC::null(object.GetCheckSum())) {
    const auto text = m_touchedTexts.find(object.GetCheckSumWithLayer());
    if (text != m_touchedTexts.end() && text->second >= decided) return false;
  }
  const auto touches = [&](size_t i) { return m_touched[i].second >= decided; };
  // Those filed, then those touched since.
  if (m_touchedCells.AnyNear(presentation.ScreenBox(), touches)) return false;
  for (size_t i = m_touchedFiled; i < m_touched.size(); ++i) {
    if (touches(i) && GridSpatialIndex<size_t>::Touch(m_touched[i].first, presentation.ScreenBox())) return false;
  }
  return true;
}

uint64_t KxMapBaseCullSystem::MakeOwedTests() { return SettleNow() ? 0 : GetProgress().TestedIn(); }

// Finds the longest-waiting test of each kind: objects that are neither shown nor fading out, and
// objects in the visible list. The smallest frame number wins, so candidates last tested in frames
// 12, 9 and 15 count as 9. A kind without objects keeps the value NothingWaits gave it.
KxMapBaseCullSystem::Progress KxMapBaseCullSystem::GetProgress() const {
  Progress progress = NothingWaits();
  for (const auto& entry : m_systemObjects) {
    const auto& presentation = entry.second;
    // Shown, or fading out: no candidate.
    if (!entry.first || !presentation || !presentation->IsCulled() || presentation->IsVisible()) continue;
    progress.candidatesTestedIn = std::min(progress.candidatesTestedIn, presentation->TestedIn());
  }
  for (const auto& presentation : *m_visibleObjectList) {
    if (presentation) progress.shownRetestedIn = std::min(progress.shownRetestedIn, presentation->RetestedIn());
  }
  return progress;
}

bool KxMapBaseCullSystem::StandFor(const std::optional<Kx::math::Point3<double> >& vehicle) {
  // The outer optional tells "never called" from "called without a vehicle", so a first call does
  // not count as a move by itself.
  bool moved = m_stoodFor && *m_stoodFor != vehicle;
  m_stoodFor = vehicle;
  // The call stands to the left of ||, so each object is told its new place even after another has
  // reported a move; with the operands exchanged, the rest would be skipped.
  for (const auto& entry : m_systemObjects) moved = entry.first->StandFor(vehicle) || moved;
  // Objects that stand for the vehicle moved without a change of their own
  // state: every decision is made again.
  if (moved) SceneChanged(m_frame);
  return moved;
}

void KxMapBaseCullSystem::Reset() {
  // Annotations and billboard labels of the host hold on to their presentations and may enter them
  // again later. Marking them culled before the list is cleared keeps one from coming back as
  // shown without standing in the list.
  for (const auto& presentation : *m_visibleObjectList) {
    if (presentation) presentation->SetCulled(true);
  }
  m_visibleObjectList->clear();
  m_systemObjects.clear();
  m_departed.clear();
  ForgetGroups();
  ObjectMapCleared();
  // The danger cone holds group ids: its groups keep theirs.
  auto immunities = std::make_shared<KxMapCullImmunities>();
  for (const std::string& name : KxMapCullImmunities::ConfigNames(m_conf, "view.danger_cone.operates_on")) {
    immunities->GetGroupId(name, m_conf);
  }
  // Exchanged last, so the old object still exists while the new one is made and their addresses
  // differ. NoteScene signs that address and therefore sees the exchange.
  m_immunities = immunities;
}

bool KxMapBaseCullSystem::IsLayerEnabled(eKxMapLayer layer) const { return !LayerDisabled(m_enabledLayers, layer); }

// Only the group's switch is set here. The objects take it over in FollowImmunityGroup, at the
// next matrix update or when one is put back.
void KxMapBaseCullSystem::EnableAnnotationByGroup(const std::string& name, bool enabled) {
  m_immunities->SetEnabled(m_immunities->GetGroupId(name, m_conf), enabled);
}

// Replaces the whole list, so an empty one lifts all rejections. The counter goes up on each call,
// even for the same texts, and both NoteScene and GetPlacement sign it: decisions are made again
// after every call.
void KxMapBaseCullSystem::SetRejectionStrings(const std::vector<std::string>& strings) {
  m_rejectionStrings = strings;
  ++m_rejectionsMade;
  m_rejectedChecksums.clear();
  for (const std::string& text : strings) m_rejectedChecksums.insert(KxMapCRC::OfText(text));
}

std::shared_ptr<std::deque<KxMapGroupIcon>> KxMapBaseCullSystem::GetAndClearGroupIconsBuildData() {
  std::shared_ptr<std::deque<KxMapGroupIcon>> icons;
  // The swap leaves the member null, so each batch is handed over once and a further call returns
  // null until new icons have been collected.
  icons.swap(m_groupIcons);
  return icons;
}

void KxMapBaseCullSystem::AddCullObjectPresentation(const std::shared_ptr<KxMapCullObjectPresentation>& presentation) {
  if (!presentation || !presentation->CullObjectModel()) return;
  // Only an object new to the map can take the place of a departed one; adding one that is already
  // there just exchanges its presentation. PutBack runs first because it searches the map for
  // icons that list the earlier object.
  if (!m_systemObjects.count(presentation->CullObjectModel())) PutBack(presentation);
  m_systemObjects[presentation->CullObjectModel()] = presentation;
  if (m_systemObjects.size() != m_loggedObjects) {
    m_loggedObjects = m_systemObjects.size();
    KX_LOG(s_annotationTopic, LogLevel_Info) << "cull object count: " << m_loggedObjects;
  }
  if (m_visibleObjectList->count() != m_loggedVisible) {
    m_loggedVisible = m_visibleObjectList->count();
    KX_LOG(s_annotationTopic, LogLevel_Info) << "visible object count: " << m_loggedVisible;
  }
}

KxMapBaseCullSystem::SystemObjects::iterator KxMapBaseCullSystem::EraseCullObject(SystemObjects::iterator it) {
  return m_systemObjects.erase(it);
}

void KxMapBaseCullSystem::BeginFrame() {
  ++m_frame;
  // A departed entry outlives the frame after the one it left in: taken out in frame 10, it
  // survives the start of frame 11, since 11 < 11 is false, and is dropped at the start of frame
  // 12. An object removed and added again in between can go on where it stopped.
  for (auto it = m_departed.begin(); it != m_departed.end();)
    it = it->second.frame + 1 < m_frame ? m_departed.erase(it) : std::next(it);
}

// Builds the identity under which a removed object can be recognised when its successor arrives.
// Without a pickable, or when the object comes from no host, there is none; TakeOut then remembers
// nothing and PutBack returns false.
std::optional<KxMapBaseCullSystem::DepartedKey> KxMapBaseCullSystem::DepartedKeyOf(const KxMapCullObject& object) {
  const auto& pickable = object.GetPickable();
  if (!pickable || (!object.GetAnnotation() && object.HostKind() == KxMapCullObject::eHost_None)) return std::nullopt;
  // A host's icon is known by its handle; its models and billboard labels by
  // their kind.
  const int kind = object.GetAnnotation() ? -1 : int(object.HostKind());
  return DepartedKey{kind, int(object.GetAnnotationLayer()), pickable->GetID()};
}

void KxMapBaseCullSystem::TakeOut(const std::shared_ptr<KxMapCullObject>& object) {
  if (!object) return;
  const auto found = m_systemObjects.find(object);
  if (found == m_systemObjects.end()) return;
  if (const auto& presentation = found->second) {
    // The state is noted before SetCulled(true) below; afterwards each presentation would read as
    // culled, and PutBack could not tell that this one had been shown.
    if (const auto key = DepartedKeyOf(*object))
      m_departed[*key] = Departed{presentation, presentation->IsCulled(), presentation->Transition(), m_frame};
    presentation->SetCulled(true);
  }
  EraseCullObject(found);
}

// Lets a newly made presentation go on where the one taken out under the same key stopped: it
// takes over the walk place, the fade, the entry in the visible list and the group memberships.
// The return value says whether there was such a predecessor; each one can be resumed only once.
bool KxMapBaseCullSystem::PutBack(const std::shared_ptr<KxMapCullObjectPresentation>& presentation) {
  const auto& object = presentation->CullObjectModel();
  const auto key = DepartedKeyOf(*object);
  if (!key) return false;
  const auto found = m_departed.find(*key);
  if (found == m_departed.end()) return false;
  // Copied, not referenced: the erase that follows destroys the entry, and the copy keeps the
  // earlier presentation alive until this method is done with it.
  const Departed departed = found->second;
  m_departed.erase(found);
  const KxMapCullObjectPresentation& earlier = *departed.presentation;
  object->TakeWalkPlaceOf(*earlier.CullObjectModel());
  presentation->TakeOver(earlier, departed.culled, departed.transition);
  // Switched on with its group now, not at the end of its first update:
  // it is drawn in that update's frame.
  FollowImmunityGroup(*presentation);
  // In its stead in the visible list (it leaves it at the next update
  // otherwise) and in its group icon.
  m_visibleObjectList->take(earlier);
  if (!departed.culled) m_visibleObjectList->push_back(presentation);
  const bool inAnIcon = ReplaceMember(earlier.CullObjectModel(), object);
  // A grouped state that was taken over makes sense only while some group icon lists the object;
  // with none in the map, the object has to stand for itself again.
  if (presentation->IsGrouped() && !inAnIcon) presentation->SetGrouped(false);
  return true;
}

// Puts `now` in the place of `earlier` wherever the grouping refers to it. Only a hit in the
// member list of a group icon in the map counts for the result; the group records are updated in
// either case, without affecting it.
bool KxMapBaseCullSystem::ReplaceMember(const std::shared_ptr<KxMapCullObject>& earlier,
                                        const std::shared_ptr<KxMapCullObject>& now) {
  bool replaced = false;
  for (const auto& entry : m_systemObjects) {
    const auto& members = entry.first->Members();
    if (!entry.first->IsGroupOf() || !members) continue;
    for (auto& member : *members) {
      if (member.lock() != earlier) continue;
      member = now;
      replaced = true;
    }
  }
  // The grouping knows it by the same place too: its group goes on under
  // the icon it had, and it is not taken for a member come into play.
  for (Group& group : m_groups) std::replace(group.members.begin(), group.members.end(), earlier, now);
  for (PlacedSet* placed : {&m_placed, &m_placedBefore}) {
    for (auto& entry : *placed) {
      if (entry.first == earlier.get()) entry.first = now.get();
    }
    // These sets are kept sorted by address, and an exchanged address can land out of order, so
    // they are sorted again before anything searches them.
    std::sort(placed->begin(), placed->end());
  }
  for (ObjectSet* grouping : {&m_grouping, &m_groupingBefore}) {
    std::replace(grouping->begin(), grouping->end(), static_cast<const KxMapCullObject*>(earlier.get()),
                 static_cast<const KxMapCullObject*>(now.get()));
    std::sort(grouping->begin(), grouping->end());
  }
  return replaced;
}

void KxMapBaseCullSystem::HarvestCullObjects(const std::shared_ptr<CullObjectList>& list,
                                             eKxMapProjectionStyle style) {
  if (!list) return;
  for (const auto& object : *list) {
    if (!object || !TakesPart(object->GetProjectionStyle(), style)) continue;
    // Out of the scene, it would only be taken out again at its test.
    if (Undrawn(*object)) continue;
    // One search serves as the test for presence and as the hint for insertion. An object already
    // in the map keeps its presentation, and with it its fade and its last decision.
    auto found = m_systemObjects.lower_bound(object);
    if (found != m_systemObjects.end() && found->first == object) continue;
    m_systemObjects.emplace_hint(found, object, std::make_shared<KxMapCullObjectPresentation>(object));
  }
}

// Enters the labels and icons of the road tiles and returns the flat label lists whose text no
// longer suits the zoom. FLT_MAX marks a tile without a zoom for its flat labels. With a range of
// 0.5, labels built for zoom 14.0 are still harvested at 14.4 and are stale at 14.5. Without road
// tiles nothing is harvested or reported, whatever the vector set holds.
KxMapBaseCullSystem::CullObjectLists KxMapBaseCullSystem::HarvestTileCullObjects(
    const std::shared_ptr<KxMapRenderSet>& roadSet, const std::shared_ptr<KxMapRenderSet>& vectorSet,
    eKxMapProjectionStyle style, float zoom) {
  CullObjectLists stale;
  if (Empty(roadSet)) return stale;
  const double range = m_flatLabelPersistenceRange.Get();
  // Flat labels built for a zoom at least the range away are stale.
  auto isStale = [&](const KxMapTile& tile) {
    const float built = tile.GetFlatLabelTextZoomLevel();
    return built != FLT_MAX && range <= static_cast<double>(std::fabs(built - zoom));
  };
  std::set<const KxMapTile*> seen;
  for (const auto& entry : *roadSet) {
    const auto& tile = entry.second.first;
    if (!tile) continue;
    HarvestCullObjects(tile->GetBillboardLabelCullObjects(), style);
    HarvestCullObjects(tile->GetBillboardIconCullObjects(), style);
    HarvestCullObjects(tile->GetPointLabelCullObjects(), style);
    if (tile->GetFlatLabelTextZoomLevel() != FLT_MAX) {
      if (isStale(*tile))
        stale.push_back(tile->GetFlatLabelCullObjects());
      else
        HarvestCullObjects(tile->GetFlatLabelCullObjects(), style);
    }
    seen.insert(tile.get());
  }
  // Vector tiles are only searched for stale labels, not harvested. Tiles already met in the road
  // set are skipped, so a list is not returned twice.
  if (!Empty(vectorSet)) {
    for (const auto& entry : *vectorSet) {
      const auto& tile = entry.second.first;
      if (tile && !seen.count(tile.get()) && isStale(*tile)) stale.push_back(tile->GetFlatLabelCullObjects());
    }
  }
  return stale;
}

// Annotations and billboard labels bring their own presentation, which replaces the one in the
// map. A model has only its cull object, so a presentation is made for it the first time, and an
// existing one is kept so that its state is not lost.
void KxMapBaseCullSystem::HarvestCanvasCullObjects(const KxMapAnnotation3DLayers& annotations3D,
                                                   const KxMapAnnotationModelLayers& models,
                                                   const KxMapAnnotationBillboardLabelLayers& billboardLabels) {
  auto enter = [this](const std::shared_ptr<KxMapCullObjectPresentation>& presentation) {
    if (presentation && presentation->CullObjectModel())
      m_systemObjects[presentation->CullObjectModel()] = presentation;
  };
  for (const auto& layer : annotations3D) {
    for (const auto& texture : layer.second) {
      for (const auto& annotation : texture.second) {
        if (annotation) enter(annotation->CullPresentation());
      }
    }
  }
  for (const auto& layer : models) {
    for (const auto& model : layer.second) {
      const auto object = model ? model->GetCullObject() : nullptr;
      if (object && !m_systemObjects.count(object))
        m_systemObjects.emplace(object, std::make_shared<KxMapCullObjectPresentation>(object));
    }
  }
  for (const auto& layer : billboardLabels) {
    for (const auto& builder : layer.second) {
      if (builder) enter(builder->CullPresentation());
    }
  }
}

// An object passes when neither near-plane test refuses it and at least one of its bounds meets
// the screen rectangle; one without bounds never passes. The cull_by_near setting chooses the
// second near test: a collision with the near plane itself, or one with a depth derived from a
// tenth of the near distance.
bool KxMapBaseCullSystem::OnScreen(const std::shared_ptr<KxMapCullObjectPresentation>& presentation) const {
  if (KxMapCullObjectPresentation::shortOfNear(presentation)) return false;
  if (m_cullByNear.Get()) {
    if (KxMapCullObjectPresentation::collideWithNear(presentation)) return false;
  } else if (KxMapCullObjectPresentation::collideZPaint(presentation, -0.1f * MasterCamera().GetNearClipPlane())) {
    return false;
  }
  // The fraction scales both axes of the rectangle the bounds are tested against.
  const float f = static_cast<float>(m_visibilityFractionParam.Get());
  using namespace Kx::math;
  const OrientedBoundingTetragon2<float> screen(OrientedBoundingTetragon<float>(
      OrientedBoundingRect<float>(Point<3, float>(0, 0, 0), Vec<3, float>(f, 0, 0), Vec<3, float>(0, f, 0))));
  for (const auto& bound : presentation->TetragonBounds()) {
    if (collide(screen, OrientedBoundingTetragon2<float>(bound))) return true;
  }
  return false;
}

bool KxMapBaseCullSystem::OutsideCullRange(const KxMapCullObjectPresentation& presentation) const {
  return presentation.CullObjectModel()->CullOnRange() &&
         presentation.OutsideValidCullRange(Kx::math::Vec2<float>(0.0f, 1.0f), m_settling);
}

bool KxMapBaseCullSystem::SpotOnScreen(const KxMapCullObject& object) const {
  const KxMapCamera& camera = MasterCamera();
  // The object's origin in clip space: the last column of its matrices.
  const Kx::math::Matrix<float> toClip = object.ProjectionMatrix(camera) * object.ViewMatrix(camera);
  // Transforming the origin (0, 0, 0, 1) leaves just the last column, of which x, y and w are
  // needed. Comparing with w instead of dividing by it needs no guard against 0, and w <= 0 is
  // refused as not in front of the eye. With w = 4, x = 3 and y = -1 lie on screen, while x = 5
  // does not.
  const float x = toClip.m[12], y = toClip.m[13], w = toClip.m[15];
  return w > 0.0f && std::fabs(x) <= w && std::fabs(y) <= w;
}

// Answers whether the view, as it is set now, would draw the object at all. Harvesting, Placed and
// InThisScene share this answer, so an object the renderers would skip takes no place from others.
// Layer switches and the object's own switches are not looked at here; SwitchedOff covers those.
bool KxMapBaseCullSystem::Undrawn(const KxMapCullObject& object) const {
  switch (object.DrawnWithText()) {
    case KxMapCullObject::eText_2D:
      if (!m_text2DShown) return true;
      break;
    case KxMapCullObject::eText_3D:
      if (!m_text3DShown) return true;
      break;
    default:
      break;
  }
  // A host's icon or model is drawn while the view shows its kind (on the
  // vehicle's layer, with the vehicle); an icon once its texture is loaded
  // and never without one. A host's billboard label, while the view shows
  // those.
  const bool onHiddenVehicle = object.GetAnnotationLayer() == eKxMapLayer_Vehicle && !m_carShown;
  if (object.GetAnnotation()) {
    if (!m_annotations3DShown || onHiddenVehicle) return true;
    const auto texture = object.GetTexture();
    if (!texture || !texture->IsLoaded()) return true;
  }
  if (object.HostKind() == KxMapCullObject::eHost_Model && (!m_modelsShown || onHiddenVehicle)) return true;
  if (object.HostKind() == KxMapCullObject::eHost_BillboardLabel && !m_billboardLabelsShown) return true;
  const auto& tile = object.IsTileSpecific();
  return tile && TrafficIconHidden(object, *tile, m_incidentSet);
}

// Tells an annotation that is undrawn just until its texture has loaded from one that has no
// texture, for which this gives false.
bool KxMapBaseCullSystem::AwaitsItsTexture(const KxMapCullObject& object) const {
  if (!object.GetAnnotation() || !m_annotations3DShown) return false;
  const auto texture = object.GetTexture();
  return texture && !texture->IsLoaded();
}

bool KxMapBaseCullSystem::SwitchedOff(const KxMapCullObject& object, const std::map<eKxMapLayer, bool>& layers) const {
  return LayerDisabled(layers, object.GetAnnotationLayer()) || !object.IsEnabled() || object.IsHidden();
}

bool KxMapBaseCullSystem::Placed(const KxMapCullObjectPresentation& presentation,
                                 const std::shared_ptr<KxMapRenderSet>& roadSet,
                                 const std::shared_ptr<KxMapRenderSet>& vectorSet,
                                 const std::shared_ptr<KxMapViewingAlgorithm>& viewingAlgorithm,
                                 const std::map<eKxMapLayer, bool>& layers) const {
  if (presentation.IsCulled()) return false;
  const auto& object = presentation.CullObjectModel();
  const auto entry = m_systemObjects.find(object);
  // The map has to hold this very presentation. One whose object was taken out, or was given
  // another presentation, can still stand in the visible list and must not count as placed.
  if (entry == m_systemObjects.end() || entry->second.get() != &presentation) return false;
  if (object->IsRemoved() || SwitchedOff(*object, layers) || Undrawn(*object)) return false;
  const auto& tile = object->IsTileSpecific();
  return !tile || TileInScene(*tile, roadSet, vectorSet, viewingAlgorithm);
}

// Counts only a removed object or a tile that is no longer in the scene. An object that is
// switched off or not drawn at the moment has not left and can show again later.
bool KxMapBaseCullSystem::LeftTheScene(const KxMapCullObject& object, const std::shared_ptr<KxMapRenderSet>& roadSet,
                                       const std::shared_ptr<KxMapRenderSet>& vectorSet,
                                       const std::shared_ptr<KxMapViewingAlgorithm>& viewingAlgorithm) const {
  if (object.IsRemoved()) return true;
  const auto& tile = object.IsTileSpecific();
  return tile && !TileInScene(*tile, roadSet, vectorSet, viewingAlgorithm);
}

// Asks what Placed asks, except whether the object is culled and whether the map holds its
// presentation, so it also answers for objects that do not show now.
bool KxMapBaseCullSystem::InThisScene(const std::shared_ptr<KxMapCullObject>& object,
                                      const std::shared_ptr<KxMapRenderSet>& roadSet,
                                      const std::shared_ptr<KxMapRenderSet>& vectorSet,
                                      const std::shared_ptr<KxMapViewingAlgorithm>& viewingAlgorithm,
                                      const std::map<eKxMapLayer, bool>& layers) const {
  if (object->IsRemoved() || SwitchedOff(*object, layers) || Undrawn(*object)) return false;
  const auto& tile = object->IsTileSpecific();
  return !tile || TileInScene(*tile, roadSet, vectorSet, viewingAlgorithm);
}

bool KxMapBaseCullSystem::HoldsItsPlace(const std::shared_ptr<KxMapCullObjectPresentation>& presentation,
                                        eKxMapProjectionStyle style, const std::shared_ptr<KxMapRenderSet>& roadSet,
                                        const std::shared_ptr<KxMapRenderSet>& vectorSet,
                                        const std::shared_ptr<KxMapViewingAlgorithm>& viewingAlgorithm,
                                        const std::map<eKxMapLayer, bool>& layers) const {
  const auto& object = presentation->CullObjectModel();
  if (!Placed(*presentation, roadSet, vectorSet, viewingAlgorithm, layers)) return false;
  if (!TakesPart(object->GetProjectionStyle(), style)) return false;
  // Objects on the vehicle's layer keep their place even when their bounds are off screen; the
  // other tests still apply to them.
  if (object->GetAnnotationLayer() != eKxMapLayer_Vehicle && !OnScreen(presentation)) return false;
  if (OutsideCullRange(*presentation)) return false;
  // What admitted it must still hold: the host may have rejected its text
  // since, or the camera moved out of its distance range.
  return !RejectedText(*object) && !OutsideDistanceRange(*object);
}

// Tests a listed presentation and, when it fails, also marks it culled. The list itself is not
// changed here, so the iterator stays valid and taking the entry out is left to the caller. One
// already culled gives false without further tests.
bool KxMapBaseCullSystem::StillVisible(VisibleIterator position, eKxMapProjectionStyle style,
                                       const std::shared_ptr<KxMapRenderSet>& roadSet,
                                       const std::shared_ptr<KxMapRenderSet>& vectorSet,
                                       const std::shared_ptr<KxMapViewingAlgorithm>& viewingAlgorithm,
                                       const std::map<eKxMapLayer, bool>& layers) {
  const auto presentation = *position;
  if (presentation->IsCulled()) return false;
  if (HoldsItsPlace(presentation, style, roadSet, vectorSet, viewingAlgorithm, layers)) return true;
  presentation->SetCulled(true);
  return false;
}

void KxMapBaseCullSystem::FollowImmunityGroup(const KxMapCullObjectPresentation& presentation) {
  presentation.CullObjectModel()->SetImmunityEnabled(
      m_immunities->IsEnabled(presentation.GetImmunityGroupId(m_immunities, m_conf)));
}

// Brings each object up to the current frame: matrices, height, immunity switch and fade. Matrices
// are built before the new height is set, so a changed height shows one frame later;
// m_heightsMoved records that, and GetPlacement passes it on. With terrain, matrices are built
// only for what is visible or grouped, while heights are set for culled objects too.
void KxMapBaseCullSystem::UpdateCullObjectMatrices(float dt, eKxMapLoadedCriteria criteria, bool showTerrain,
                                                   const std::shared_ptr<KxMapViewingAlgorithm>& viewingAlgorithm) {
  const KxMapCamera& camera = MasterCamera();
  m_heightsMoved = false;
  for (const auto& entry : m_systemObjects) {
    const auto& object = entry.first;
    const auto& presentation = entry.second;
    if (!object || !presentation) continue;
    const Kx::math::Point3<double> position = object->GetPositionDM5();
    // Every object, shown or not, gets its height (the ground's without
    // terrain): one culled off screen and tested for a place later is
    // projected where it stands, not below the terrain.
    std::optional<double> height;
    if (!showTerrain) {
      if ((object->IsEnabled() && presentation->Transition() > 0.0f) || presentation->IsGrouped()) {
        presentation->Rebuild(camera);
      }
      height = 0.0;
    } else {
      // Matrices use the elevation of the previous frame.
      if (presentation->IsVisible() || presentation->IsGrouped()) presentation->Rebuild(camera);
      if (viewingAlgorithm) {
        // A host's object stands on ground drawn: a terrain tile without
        // its heights draws none, and its 0 m is no ground's.
        const auto& quad = object->IsTileSpecific();
        const auto tile = quad ? viewingAlgorithm->RenderableTileAtQC(criteria, *quad)
                               : viewingAlgorithm->RenderableTileAtPoint(criteria, position,
                                                                         KxMapViewingAlgorithm::Tiles::Ground);
        if (tile) {
          height = tile->ElevationAtPoint(position);
        } else if (!quad) {
          // Off the ground drawn now, the drawn ground nearest to it: never
          // the height a tile drawn there in an earlier frame left, which
          // would leave where it shows to the way there.
          height = viewingAlgorithm->NearestDrawnGround(criteria, position);
          // No ground drawn at all: where the host placed it, as a view
          // made here shows it, not the height the last ground left.
          if (!height) height = object->PlacedElevation();
        }
      }
    }
    // Empty when no viewing algorithm was given or when an object bound to a tile found that tile
    // not renderable; the object then keeps the height it has.
    if (height) {
      object->SetElevationDM5(*height);
      // `position` is the copy taken before the height was set, so this compares new with old. A
      // move of something neither visible nor grouped changes nothing drawn and is not reported.
      if (*height != position[2] && (presentation->IsVisible() || presentation->IsGrouped())) m_heightsMoved = true;
    }
    FollowImmunityGroup(*presentation);
    presentation->UpdateTransition(camera, dt);
  }
}

// Asks each presentation that is drawn now for its distance from the touched point and returns
// those within `radius`, in the order of the set's comparator. A multiset is used so that hits
// that compare equal are all kept.
std::vector<IKxMapEngine::AnnotationSearchResult> KxMapBaseCullSystem::GetNearest(const KxMapCamera& camera,
                                                                                uint32_t x, uint32_t y,
                                                                                float radius) const {
  std::vector<IKxMapEngine::AnnotationSearchResult> results;
  const Kx::math::Vec2<float> size = camera.GetScreenSize();
  // Hits count y from the bottom; a touch below the screen finds nothing.
  const float fromBottom = size[1] - static_cast<float>(y);
  if (!(fromBottom >= 0.0f) || !(size[0] >= 0.0f)) return results;
  std::multiset<IKxMapEngine::AnnotationSearchResult, AnnotationSearchResult_less> hits;
  for (const auto& presentation : *m_visibleObjectList) {
    // Only what the renderers draw now: a listed object switched off or
    // taken out since the last update is not, nor one not yet faded in.
    if (!presentation || !presentation->IsVisible() || !Placed(*presentation)) continue;
    IKxMapEngine::AnnotationSearchResult hit =
        presentation->Hit(x, static_cast<unsigned>(fromBottom), static_cast<unsigned>(size[0]),
                          static_cast<unsigned>(size[1]));
    // Written as a negation so that a NaN distance is dropped as well.
    if (!(hit.m_distance <= radius)) continue;
    const auto& object = presentation->CullObjectModel();
    hit.m_pickable = object->GetPickable();
    hits.insert(hit);
    // A group icon lists the members it stands for now, each with its layer.
    auto group = std::dynamic_pointer_cast<const KxMapPickableGroupIcon>(hit.m_pickable);
    if (group) {
      std::vector<KxMapPickableGroupIcon::Member> members;
      if (object->Members()) {
        for (const auto& weak : *object->Members()) {
          const auto member = weak.lock();
          if (MemberInPlay(member)) members.push_back({member->GetPickable(), member->GetAnnotationLayer()});
        }
      }
      // The hit already stored in `hits` points to the same pickable, so filling in the members
      // afterwards still reaches the result.
      const_cast<KxMapPickableGroupIcon&>(*group).SetMembers(std::move(members));
    }
  }
  results.assign(hits.begin(), hits.end());
  return results;
}

// Collects the instructions of each kind into one object, leaving a kind's part as it was made
// when the view does not show it. Labels and text icons also need road tiles; incident icons,
// models and billboard labels of the host do not.
std::shared_ptr<KxMapCullRenderInstructions> KxMapBaseCullSystem::GenerateCullObjectRenderInstructions(
    const ViewShowConfig& show, const std::shared_ptr<KxMapRenderSet>& roadSet,
    const std::shared_ptr<KxMapRenderSet>& vectorSet, const std::shared_ptr<KxMapRenderSet>& incidentSet,
    const KxMapAnnotationModelLayers& models, const KxMapAnnotationBillboardLabelLayers& billboardLabels) const {
  auto instructions = std::make_shared<KxMapCullRenderInstructions>();
  if (!Empty(roadSet) && show.IsShown(ViewShowConfig::eFlag_Text3D)) {
    GenerateBillboardRenderInstructions(roadSet, vectorSet, m_systemObjects, instructions->m_billboardLabelInstructions);
    GenerateTextIconRenderInstructions(roadSet, m_systemObjects, instructions->m_textIconInstructions);
  }
  if (!Empty(roadSet) && show.IsShown(ViewShowConfig::eFlag_Text2D)) {
    GenerateFlatLabelRenderInstructions(roadSet, vectorSet, m_systemObjects, *instructions);
  }
  const bool incidents = show.IsShown(ViewShowConfig::eFlag_TrafficIncidents);
  // With incidents switched off, the call is still made, with null in place of the incident set.
  GenerateIncidentIconRenderInstructions(incidents ? incidentSet : nullptr, roadSet, vectorSet, m_systemObjects,
                                         instructions->m_incidentIconInstructions);
  GenerateModelRenderInstructions(m_systemObjects, models, show.IsShown(ViewShowConfig::eFlag_Car),
                                  instructions->m_modelInstructions);
  if (show.IsShown(ViewShowConfig::eFlag_BillboardLabelAnnotations)) {
    GenerateBillboardLabelAnnotationInstructions(m_systemObjects, billboardLabels,
                                                 instructions->m_billboardLabelAnnotationInstructions);
  }
  return instructions;
}

// Tries the handle as an annotation, a model and a billboard label in turn; the first kind that
// knows it ends the search, and a handle none of them knows gives false. Each lookup comes before
// DestroyAnnotationId, because the id is what leads to the thing to be removed.
bool KxMapBaseCullSystem::RemoveAnnotation(const IKxMapEngine::Annotation* annotation,
                                           const std::shared_ptr<KxMapAnnotationUtils>& annotationUtils,
                                           KxMapAnnotation3DLayers& annotations3D, KxMapAnnotationModelLayers& models,
                                           KxMapAnnotationBillboardLabelLayers& billboardLabels) {
  if (!annotationUtils) return false;
  if (const auto annotation3D = annotationUtils->IdToAnnotation3D(annotation)) {
    annotationUtils->DestroyAnnotationId(annotation);
    const auto& presentation = annotation3D->CullPresentation();
    if (presentation) {
      // TakeOut has to come first, because it notes whether the presentation was shown, which
      // SetCulled would overwrite. The second call covers an object that is not in the map, which
      // TakeOut leaves untouched.
      TakeOut(presentation->CullObjectModel());
      presentation->SetCulled(true);
    }
    for (auto& layer : annotations3D) {
      for (auto texture = layer.second.begin(); texture != layer.second.end();) {
        texture->second.erase(annotation3D);
        // A texture's group goes with its last annotation, and erase returns the next position, so
        // the walk stays valid. The layer entry itself stays, even when it is empty.
        texture = texture->second.empty() ? layer.second.erase(texture) : std::next(texture);
      }
    }
    return true;
  }
  if (const auto model = annotationUtils->IdToAnnotationModel(annotation)) {
    annotationUtils->DestroyAnnotationId(annotation);
    TakeOut(model->GetCullObject());
    for (auto& layer : models) layer.second.erase(model);
    return true;
  }
  if (const auto label = annotationUtils->IdToAnnotationBillboardLabel(annotation)) {
    annotationUtils->DestroyAnnotationId(annotation);
    // The builder's own presentation names the label's object, with or
    // without render data.
    if (label->CullPresentation()) TakeOut(label->CullPresentation()->CullObjectModel());
    for (auto& layer : billboardLabels) layer.second.erase(label);
    return true;
  }
  return false;
}
