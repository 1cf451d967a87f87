#include "RenderEngine/Culling/KxMapIterativeCullSystem.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <utility>
#include <vector>

#include "RenderEngine/Camera/KxMapCamera.h"
#include "RenderEngine/Camera/ViewShowConfig.h"
#include "RenderEngine/Config/KxMapStyleParamsUtil.h"
#include "RenderEngine/Config/KxMapViewConfReader.h"
#include "RenderEngine/Culling/IKxMapCulledVehicle.h"
#include "RenderEngine/Culling/KxMapCullImmunities.h"
#include "RenderEngine/Culling/KxMapCullObjectPresentation.h"
#include "foundation/Log.h"

using Kx::Foundation::LogLevel_Info;
using Presentation = std::shared_ptr<KxMapCullObjectPresentation>;

KX_LOG_INIT();
static Kx::Foundation::Topic s_annotationTopic("annotationTest");
static Kx::Foundation::Topic s_visibilityTopic("CullObjectVisibityList");

KxMapIterativeCullSystem::KxMapIterativeCullSystem(const std::shared_ptr<KxMapConf>& conf,
                                                   const std::shared_ptr<KxMapCameraManager>& cameraManager,
                                                   const std::shared_ptr<IKxMapCulledVehicle>& vehicle,
                                                   const std::shared_ptr<KxMapGlyphServer>& glyphServer)
    : KxMapBaseCullSystem(conf, cameraManager, vehicle, glyphServer),
      m_currentCullObjectPair(m_systemObjects.end()) {
  const KxMapViewConfReader reader(conf, s_annotationTopic);
  m_cullsPerSecond = reader.Live<double>("cull.culls_per_second");
  m_addsPerSecond = reader.Live<double>("cull.adds_per_second");
}

void KxMapIterativeCullSystem::ObjectMapCleared() {
  m_currentCullObjectPair = m_systemObjects.end();
  m_resumeAt.reset();
  // A placement begun afresh spends its budgets as a new view's does: which
  // of two equal labels shows can hang on the budgets' phase.
  m_cullCarry = 0.0f;
  m_addCarry = 0.0f;
}

KxMapBaseCullSystem::SystemObjects::iterator KxMapIterativeCullSystem::EraseCullObject(SystemObjects::iterator it) {
  if (it == m_currentCullObjectPair) {
    // The first place taken out: those after it that go too come after it.
    if (!m_resumeAt) m_resumeAt = it->first.WalkPlace();
    ++m_currentCullObjectPair;
  }
  return m_systemObjects.erase(it);
}

std::shared_ptr<KxMapCullRenderInstructions> KxMapIterativeCullSystem::Update(
    const ViewShowConfig& show, const std::shared_ptr<KxMapRenderSet>& roadSet,
    const std::shared_ptr<KxMapRenderSet>& vectorSet, const std::shared_ptr<KxMapRenderSet>& incidentSet,
    const std::shared_ptr<KxMapViewingAlgorithm>& viewingAlgorithm, float dt, bool sceneSettled,
    bool trafficSettled, const KxMapAnnotationModelLayers& models,
    const KxMapAnnotationBillboardLabelLayers& billboardLabels, eKxMapLoadedCriteria rasterCriteria) {
  BeginFrame();
  RankAroundCamera();
  m_incidentSet = incidentSet;
  m_roadSet = roadSet;
  m_vectorSet = vectorSet;
  m_viewingAlgorithm = viewingAlgorithm;
  m_text2DShown = show.IsShown(ViewShowConfig::eFlag_Text2D);
  m_text3DShown = show.IsShown(ViewShowConfig::eFlag_Text3D);
  m_annotations3DShown = show.IsShown(ViewShowConfig::eFlag_Annotations3D);
  m_modelsShown = show.IsShown(ViewShowConfig::eFlag_ModelAnnotations);
  m_billboardLabelsShown = show.IsShown(ViewShowConfig::eFlag_BillboardLabelAnnotations);
  m_carShown = show.IsShown(ViewShowConfig::eFlag_Car);
  // What changed since the last frame's tests (host calls made between
  // frames among it) belongs to that frame.
  TakeListChanges(m_frame - 1);
  NoteScene();
  if (!sceneSettled) m_sceneUnsettledIn = m_frame;
  if (!trafficSettled) m_trafficUnsettledIn = m_frame;
  if (m_dangerConeEnabled.Get() && m_vehicle) m_dangerCone->Update(m_vehicle->GetPositionDM5(), m_vehicle->GetHeading());
  const eKxMapProjectionStyle style = FrameStyle();
  if (roadSet && !roadSet->empty()) {
    RemoveInvalidCullObjects(HarvestTileCullObjects(roadSet, vectorSet, style, MasterCamera().GetBiasedZoom()));
  }
  UpdateCullObjectMatrices(dt, rasterCriteria, show.ShowTerrain(), viewingAlgorithm);
  DropUnplaced();
  PruneGroupIcons();
  // What the grouping let go, and icons just built, take their places now
  // rather than at their turn.
  for (const auto& presentation : Regroup()) Test(presentation, style);
  Cull(roadSet, vectorSet, viewingAlgorithm, style, m_enabledLayers, dt);
  return GenerateCullObjectRenderInstructions(show, roadSet, vectorSet, incidentSet, models, billboardLabels);
}

void KxMapIterativeCullSystem::RemoveInvalidCullObjects(const CullObjectLists& lists) {
  for (const auto& list : lists) {
    if (!list) continue;
    for (const auto& object : *list) {
      auto found = m_systemObjects.find(object);
      if (found == m_systemObjects.end()) continue;
      assert(found->second && "pres");
      // Culled, it leaves the visible list at the next update.
      if (found->second) found->second->SetCulled(true);
      EraseCullObject(found);
    }
  }
}

unsigned KxMapIterativeCullSystem::Budget(const KxMapConfHandle<double>& rate, float dt, float& carry) {
  const int perSecond = KxMapStyleParamsUtil::TruncateToInt(rate.Get(), 0);
  // A rate below 1 tests nothing and carries nothing, so raising it again
  // starts afresh.
  if (perSecond < 1) {
    carry = 0.0f;
    return 0;
  }
  const float r = static_cast<float>(perSecond);
  const float t = dt + carry;
  const double n = std::floor(static_cast<double>(r * t));
  carry = static_cast<float>(t - n / r);
  return n > 0.0 ? static_cast<unsigned>(n) : 0u;
}

void KxMapIterativeCullSystem::CheckCullObjectMapIterator() {
  if (m_currentCullObjectPair == m_systemObjects.end()) m_currentCullObjectPair = m_systemObjects.begin();
}

void KxMapIterativeCullSystem::Cull(const std::shared_ptr<KxMapRenderSet>& roadSet,
                                    const std::shared_ptr<KxMapRenderSet>& vectorSet,
                                    const std::shared_ptr<KxMapViewingAlgorithm>& viewingAlgorithm,
                                    eKxMapProjectionStyle style, const std::map<eKxMapLayer, bool>& layers,
                                    float dt) {
  // With or without a road tile: the host's pins have nothing to do with
  // the map's roads, and are placed whatever the map server does.
  m_lastCullBudget = Budget(m_cullsPerSecond, dt, m_cullCarry);
  m_lastAddBudget = Budget(m_addsPerSecond, dt, m_addCarry);

  const size_t retests = std::min<size_t>(m_lastCullBudget, m_visibleObjectList->count());
  for (size_t i = 0; i < retests; ++i) CullVisible(roadSet, vectorSet, viewingAlgorithm, layers, style);

  // At most one pass over the map; only objects tested count.
  if (m_resumeAt) {
    m_currentCullObjectPair = m_systemObjects.lower_bound(KxMapCullObjectKey::At(*m_resumeAt));
    m_resumeAt.reset();
  }
  CheckCullObjectMapIterator();
  if (m_systemObjects.empty()) return;
  size_t toGo = m_systemObjects.size();
  const size_t cap = std::min<size_t>(m_lastAddBudget, m_systemObjects.size());
  size_t tested = 0;
  while (toGo > 0 && tested < cap) {
    --toGo;
    assert(!SystemObjectMap().empty());
    assert(m_currentCullObjectPair != SystemObjectMap().end());
    const auto object = m_currentCullObjectPair->first;
    const auto presentation = m_currentCullObjectPair->second;
    const eDecided decided = Decide(object, presentation, roadSet, vectorSet, viewingAlgorithm, layers, style);
    if (decided == eDecided_Tested) ++tested;
    if (decided == eDecided_Left)
      EraseCullObject(m_currentCullObjectPair);
    else
      ++m_currentCullObjectPair;
    // Within the pass the iterator has moved on already.
    m_resumeAt.reset();
    CheckCullObjectMapIterator();
  }

  if (m_dangerConeEnabled.Get()) {
    for (auto it = m_visibleObjectList->begin(); it != m_visibleObjectList->end();) {
      const Presentation& shown = *it;
      const auto& object = shown->CullObjectModel();
      if (!object->AlwaysShow() && m_dangerCone->OperatesOn(shown->GetImmunityGroupId(m_immunities, m_conf)) &&
          !m_dangerCone->Inside(object->GetPositionDM5())) {
        shown->SetCulled(true);
        it = m_visibleObjectList->remove(it);
      } else {
        ++it;
      }
    }
  }
}

KxMapIterativeCullSystem::eDecided KxMapIterativeCullSystem::Decide(
    const std::shared_ptr<KxMapCullObject>& object, const Presentation& presentation,
    const std::shared_ptr<KxMapRenderSet>& roadSet, const std::shared_ptr<KxMapRenderSet>& vectorSet,
    const std::shared_ptr<KxMapViewingAlgorithm>& viewingAlgorithm, const std::map<eKxMapLayer, bool>& layers,
    eKxMapProjectionStyle style, bool mayStand) {
  // Neither shown (listed) nor fading out.
  if (!object || !presentation || !presentation->IsCulled() || presentation->IsVisible()) return eDecided_None;
  // Each decision made is noted with the state of the object it rests on.
  const auto decidedNow = [this, &presentation, &object] {
    presentation->SetTestedIn(m_frame);
    presentation->SetDecidedState(StateOf(*object));
  };
  if (presentation->IsGrouped()) {
    // Its group icon stands for it: the grouping decided it, at no cost to
    // the budget.
    decidedNow();
    return eDecided_Free;
  }
  if (mayStand && StillDecided(*presentation)) {
    // Nothing it rests on changed since its last test.
    presentation->SetTestedIn(m_frame);
    return eDecided_Free;
  }
  if (InThisScene(object, roadSet, vectorSet, viewingAlgorithm, layers)) {
    Test(presentation, style);
    return eDecided_Tested;
  }
  // Decided in this frame: out of the scene.
  decidedNow();
  // Gone from its tile, or with its tile from the scene, the object leaves
  // the placement, at no cost to the budget. One switched off (its group,
  // its layer, itself) or undrawn stays: its tile would only hand it over
  // again, untested, at the next harvest.
  return LeftTheScene(*object, roadSet, vectorSet, viewingAlgorithm) ? eDecided_Left : eDecided_Free;
}

KxMapIterativeCullSystem::Retest KxMapIterativeCullSystem::RetestOf(
    KxMapVisibleObjectList::const_iterator position, const std::shared_ptr<KxMapRenderSet>& roadSet,
    const std::shared_ptr<KxMapRenderSet>& vectorSet, const std::shared_ptr<KxMapViewingAlgorithm>& viewingAlgorithm,
    const std::map<eKxMapLayer, bool>& layers, eKxMapProjectionStyle style) const {
  Retest retest;
  const Presentation& front = *position;
  if (front->IsCulled() || !HoldsItsPlace(front, style, roadSet, vectorSet, viewingAlgorithm, layers)) return retest;
  if (m_visibleObjectList->isDuplicate(position, m_rank)) return retest;
  retest.stays = true;
  const int group = front->GetImmunityGroupId(m_immunities, m_conf);
  const bool frontOnVehicle = front->CullObjectModel()->GetAnnotationLayer() == eKxMapLayer_Vehicle;
  // Only what may overlap it can beat it, be beaten or lie over it.
  for (const Presentation* near : m_visibleObjectList->Near(*front)) {
    const Presentation& other = *near;
    // One culled is on its way out and hides nothing.
    if (!other || other == front || other->IsCulled()) continue;
    if (!m_immunities->CanCoexist(group, other->GetImmunityGroupId(m_immunities, m_conf)) &&
        !StandTogether(*front->CullObjectModel(), *other->CullObjectModel())) {
      const Presentation loser = KxMapCullObjectPresentation::cull2D(front, other, m_rank);
      if (loser == other) retest.beaten.push_back(other);
      if (loser == front) {
        retest.stays = false;
        break;
      }
    } else if (!frontOnVehicle && other->CullObjectModel()->GetAnnotationLayer() == eKxMapLayer_Vehicle) {
      // A label under the vehicle (any object on its layer) is drawn with
      // its alpha effect.
      retest.alphaEffect = retest.alphaEffect || KxMapCullObjectPresentation::collide2D(front, other);
    }
  }
  return retest;
}

void KxMapIterativeCullSystem::Test(const Presentation& presentation, eKxMapProjectionStyle style) {
  // Decided in this frame, on the object as it stands.
  presentation->SetTestedIn(m_frame);
  presentation->SetDecidedState(StateOf(*presentation->CullObjectModel()));
  ++m_testsMade;
  if (SurvivesCulling(presentation, style) == eSurvival_Rejected) return;
  presentation->SetCulled(false);
  m_visibleObjectList->push_back(presentation);
  if (m_visibleObjectList->count() != m_loggedTestedVisible) {
    m_loggedTestedVisible = m_visibleObjectList->count();
    KX_LOG(s_visibilityTopic, LogLevel_Info)
        << "visible object count: " << m_loggedTestedVisible << " of " << m_systemObjects.size();
  }
}

bool KxMapIterativeCullSystem::CullVisible(const std::shared_ptr<KxMapRenderSet>& roadSet,
                                           const std::shared_ptr<KxMapRenderSet>& vectorSet,
                                           const std::shared_ptr<KxMapViewingAlgorithm>& viewingAlgorithm,
                                           const std::map<eKxMapLayer, bool>& layers, eKxMapProjectionStyle style) {
  if (m_visibleObjectList->empty()) return false;
  const Presentation front = *m_visibleObjectList->begin();
  front->SetRetestedIn(m_frame);
  ++m_testsMade;
  const Retest retest = RetestOf(m_visibleObjectList->begin(), roadSet, vectorSet, viewingAlgorithm, layers, style);
  // Those it beats leave now rather than at their own re-tests.
  for (const Presentation& beaten : retest.beaten) {
    beaten->SetCulled(true);
    m_visibleObjectList->take(*beaten);
  }
  const bool changed = !retest.stays || !retest.beaten.empty() || front->UsesAlphaEffect() != retest.alphaEffect;
  if (retest.stays)
    front->SetUsesAlphaEffect(retest.alphaEffect);
  else
    front->SetCulled(true);
  front->SetDecidedState(StateOf(*front->CullObjectModel()));
  // Successive re-tests cycle through the list.
  if (retest.stays)
    m_visibleObjectList->Rotate();
  else
    m_visibleObjectList->pop_front();
  return changed;
}

bool KxMapIterativeCullSystem::SettleNow() {
  const eKxMapProjectionStyle style = FrameStyle();
  m_settling = true;
  TakeListChanges(m_frame);
  FileTouched();
  bool changed = false;
  // Each shown object re-tested, but for those whose last decision stands
  // (StillDecided): on a still map a change re-tests only what it can
  // touch.
  const size_t shown = m_visibleObjectList->count();
  for (size_t i = 0; i < shown && !m_visibleObjectList->empty(); ++i) {
    const Presentation front = m_visibleObjectList->front();
    if (front && !front->IsCulled() && StillDecided(*front)) {
      front->SetRetestedIn(m_frame);
      m_visibleObjectList->Rotate();
      continue;
    }
    changed = CullVisible(m_roadSet, m_vectorSet, m_viewingAlgorithm, m_enabledLayers, style) || changed;
    changed = TakeListChanges(m_frame) != 0 || changed;
  }
  // Each candidate tested, likewise, in one walk over the map that also
  // finds the oldest decision that stands: what was touched before it can
  // decide nothing more. A test changes no entry's decision but its own,
  // and erases none, so the entry is read in place.
  uint64_t oldest = m_frame;
  for (auto it = m_systemObjects.begin(); it != m_systemObjects.end();) {
    const auto& presentation = it->second;
    if (TouchedUnfiled() > kUnfiledTouches) FileTouched();
    const eDecided decided =
        Decide(it->first, presentation, m_roadSet, m_vectorSet, m_viewingAlgorithm, m_enabledLayers, style, true);
    changed = TakeListChanges(m_frame) != 0 || changed;
    // One that left the scene showed nothing.
    if (decided == eDecided_Left) {
      it = EraseCullObject(it);
      continue;
    }
    if (presentation && presentation->DecidedIn() != 0) oldest = std::min(oldest, presentation->DecidedIn());
    ++it;
  }
  ForgetTouchedBefore(oldest);
  m_settling = false;
  return changed;
}

void KxMapIterativeCullSystem::DropUnplaced() {
  const eKxMapProjectionStyle style = FrameStyle();
  for (auto it = m_visibleObjectList->begin(); it != m_visibleObjectList->end();) {
    const Presentation& shown = *it;
    // What fails on its own, with no contest (gone off screen, say), would
    // fail its re-test too: waiting for that turn, one or two a frame, only
    // keeps a still picture from being final while nothing in it changes.
    // An icon whose texture is loading again (a new GL context) keeps its
    // place until its re-test, so that it shows again as soon as the
    // texture is in, rather than waiting its turn as a candidate.
    if (shown && (HoldsItsPlace(shown, style, m_roadSet, m_vectorSet, m_viewingAlgorithm, m_enabledLayers) ||
                  AwaitsItsTexture(*shown->CullObjectModel()))) {
      ++it;
      continue;
    }
    if (shown) {
      shown->SetCulled(true);
      // Gone from its tile, or with its tile from the scene, it leaves the
      // placement too, as a candidate would.
      const auto& object = shown->CullObjectModel();
      const auto entry = m_systemObjects.find(object);
      if (entry != m_systemObjects.end() && entry->second == shown &&
          LeftTheScene(*object, m_roadSet, m_vectorSet, m_viewingAlgorithm))
        EraseCullObject(entry);
    }
    it = m_visibleObjectList->remove(it);
  }
}

int KxMapIterativeCullSystem::SurvivesCulling(const Presentation& presentation, eKxMapProjectionStyle style,
                                              bool trial) {
  if (presentation->IsGrouped()) return eSurvival_Rejected;
  const auto& object = presentation->CullObjectModel();
  auto reject = [&presentation, trial]() {
    if (!trial) presentation->SetCulled(true);
    return eSurvival_Rejected;
  };
  if (object->IsRemoved()) return reject();
  // The icon of a group that has broken up fades out and is not placed again.
  if (object->IsGroupOf() && !GroupInPlay(*object)) return reject();
  if (!presentation->IsVisible()) presentation->Rebuild(MasterCamera());
  if (!OnScreen(presentation)) return reject();
  if (RejectedText(*object)) return reject();
  if (m_visibleObjectList->isDuplicate(presentation, m_rank)) return reject();
  if (object->GetProjectionStyle() != eKxMapProjectionStyle_2DAnd3D && object->GetProjectionStyle() != style)
    return reject();
  if (OutsideCullRange(*presentation)) return reject();
  if (OutsideDistanceRange(*object)) return reject();

  // The rank decides every contest, whatever order the list holds the shown
  // objects in: beaten by one, the candidate goes no further; otherwise it
  // takes the places of those it beats, which leave in this frame, so that
  // nothing it replaces stays placed beside it.
  std::vector<const KxMapCullObjectPresentation*> leaving;
  const int group = presentation->GetImmunityGroupId(m_immunities, m_conf);
  // A listed candidate (hidden, or culled while listed) must not be listed
  // twice.
  if (m_visibleObjectList->Lists(*presentation)) return eSurvival_Rejected;
  // Only what may overlap it contests its place.
  for (const Presentation* near : m_visibleObjectList->Near(*presentation)) {
    const Presentation& shown = *near;
    if (!shown) continue;
    // One culled is on its way out and hides nothing.
    if (shown->IsCulled()) continue;
    if (m_immunities->CanCoexist(group, shown->GetImmunityGroupId(m_immunities, m_conf))) continue;
    if (StandTogether(*object, *shown->CullObjectModel())) continue;
    const Presentation loser = KxMapCullObjectPresentation::cull2D(presentation, shown, m_rank);
    if (loser == presentation) return reject();
    if (loser) leaving.push_back(shown.get());
  }
  const int result = leaving.empty() ? eSurvival_Admitted : eSurvival_Won;
  if (trial) return result;
  // The copies of its name it outranks beyond the limit go the same way.
  const auto displaced = m_visibleObjectList->Displaced(*presentation, m_rank);
  leaving.insert(leaving.end(), displaced.begin(), displaced.end());
  for (const KxMapCullObjectPresentation* gone : leaving) {
    if (const Presentation taken = m_visibleObjectList->take(*gone)) taken->SetCulled(true);
  }
  return result;
}
