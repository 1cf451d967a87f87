#pragma once
// The time-sliced declutter, a view's default: instead of deciding the whole
// scene each frame it spends two budgets per second, re-tests of shown
// objects ("cull.culls_per_second") and tests of candidates taken in turn
// from the object map ("cull.adds_per_second"), carrying the unspent part
// of a test from frame to frame. A candidate shows when it is on screen,
// not rejected, not a duplicate, within its ranges and wins every collision
// with the shown objects; what it beats (objects it overlaps, copies of its
// name beyond the limit) leaves in the same frame, as does what a shown
// object beats at its re-test, so that the two are never placed together.
// Members of one super group are grouped afresh every frame by where they
// stand and how they rank, and what the grouping lets go, or an icon just
// built, is tested at once. Each test is stamped with its frame: the scene
// is complete once every candidate not shown was tested in a frame after
// the last one whose tile set was not settled.
#include <vector>

#include "RenderEngine/Culling/KxMapBaseCullSystem.h"

class KxMapIterativeCullSystem : public KxMapBaseCullSystem {
 public:
  // Rates the view document took away are logged once and read as their
  // built-in values (20 and 100).
  KxMapIterativeCullSystem(const std::shared_ptr<KxMapConf>& conf,
                           const std::shared_ptr<KxMapCameraManager>& cameraManager,
                           const std::shared_ptr<IKxMapCulledVehicle>& vehicle,
                           const std::shared_ptr<KxMapGlyphServer>& glyphServer);

  bool IsSceneComplete() const override { return GetProgress().candidatesTestedIn > m_sceneUnsettledIn; }
  bool IsTrafficComplete() const override { return GetProgress().candidatesTestedIn > m_trafficUnsettledIn; }
  // Re-tests each shown object once and tests each candidate, as Cull would
  // with budgets as large as the lists; but an object whose last test still
  // decides it (nothing it rests on changed since) is not tested again, so
  // that on a still map a change costs in step with what it touches.
  bool SettleNow() override;
  std::shared_ptr<KxMapCullRenderInstructions> Update(
      const ViewShowConfig& show, const std::shared_ptr<KxMapRenderSet>& roadSet,
      const std::shared_ptr<KxMapRenderSet>& vectorSet, const std::shared_ptr<KxMapRenderSet>& incidentSet,
      const std::shared_ptr<KxMapViewingAlgorithm>& viewingAlgorithm, float dt, bool sceneSettled,
      bool trafficSettled, const KxMapAnnotationModelLayers& models,
      const KxMapAnnotationBillboardLabelLayers& billboardLabels, eKxMapLoadedCriteria rasterCriteria) override;

  // Answers of SurvivesCulling.
  enum eSurvival { eSurvival_Rejected = 0, eSurvival_Admitted = 1, eSurvival_Won = 2 };

  // The budgets of the last Cull (re-tests, candidate tests).
  unsigned LastCullBudget() const { return m_lastCullBudget; }
  unsigned LastAddBudget() const { return m_lastAddBudget; }
  // How many tests and re-tests were made (for diagnostics and tests).
  uint64_t TestsMade() const { return m_testsMade; }

 protected:
  SystemObjects::iterator EraseCullObject(SystemObjects::iterator it) override;
  void ObjectMapCleared() override;

  // Drops the objects of stale lists from culling.
  void RemoveInvalidCullObjects(const CullObjectLists& lists);
  // Re-tests within one budget and tests candidates within the other.
  void Cull(const std::shared_ptr<KxMapRenderSet>& roadSet, const std::shared_ptr<KxMapRenderSet>& vectorSet,
            const std::shared_ptr<KxMapViewingAlgorithm>& viewingAlgorithm, eKxMapProjectionStyle style,
            const std::map<eKxMapLayer, bool>& layers, float dt);
  // What re-testing a listed presentation decides, changing nothing:
  // whether it stays shown, the shown ones it beats (they leave with the
  // re-test), and whether it is drawn with its alpha effect (a label under
  // the vehicle).
  struct Retest {
    bool stays = false;
    std::vector<std::shared_ptr<KxMapCullObjectPresentation>> beaten;
    bool alphaEffect = false;
  };
  Retest RetestOf(KxMapVisibleObjectList::const_iterator position, const std::shared_ptr<KxMapRenderSet>& roadSet,
                  const std::shared_ptr<KxMapRenderSet>& vectorSet,
                  const std::shared_ptr<KxMapViewingAlgorithm>& viewingAlgorithm,
                  const std::map<eKxMapLayer, bool>& layers, eKxMapProjectionStyle style) const;
  // What a candidate's turn decided: nothing (it shows or fades out), a
  // test of the budget, a decision at no cost, or that it left the scene
  // and goes from the map. With `mayStand`, a candidate whose last test
  // still decides it (StillDecided) is not tested again.
  enum eDecided { eDecided_None, eDecided_Tested, eDecided_Free, eDecided_Left };
  eDecided Decide(const std::shared_ptr<KxMapCullObject>& object,
                  const std::shared_ptr<KxMapCullObjectPresentation>& presentation,
                  const std::shared_ptr<KxMapRenderSet>& roadSet, const std::shared_ptr<KxMapRenderSet>& vectorSet,
                  const std::shared_ptr<KxMapViewingAlgorithm>& viewingAlgorithm,
                  const std::map<eKxMapLayer, bool>& layers, eKxMapProjectionStyle style, bool mayStand = false);
  // Re-tests the front of the visible list and moves it to the back when it
  // stays; whether the re-test changed what shows (it left, beat another,
  // or its alpha effect changed).
  bool CullVisible(const std::shared_ptr<KxMapRenderSet>& roadSet, const std::shared_ptr<KxMapRenderSet>& vectorSet,
                   const std::shared_ptr<KxMapViewingAlgorithm>& viewingAlgorithm,
                   const std::map<eKxMapLayer, bool>& layers, eKxMapProjectionStyle style);
  // Unlists, culled, the listed presentations that no longer hold their
  // place on their own (HoldsItsPlace): removed, switched off, hidden or not
  // drawn, their tile gone or culled since, off screen, out of their ranges
  // or their text rejected; a host's icon whose texture is loading again
  // stays until its re-test. Nothing they block or count waits for their
  // re-test, which only contests with other objects still decide.
  void DropUnplaced();
  // Tests a candidate in this frame and lists it when it shows.
  void Test(const std::shared_ptr<KxMapCullObjectPresentation>& presentation, eKxMapProjectionStyle style);
  // Whether a candidate shows (eSurvival): the rank decides each contest
  // with a shown object it overlaps (a group icon and its super group's
  // members stand together). Once it is admitted, what it beat leaves the
  // visible list, culled. A trial changes nothing and answers
  // eSurvival_Rejected when the test would leave the placement as it is.
  int SurvivesCulling(const std::shared_ptr<KxMapCullObjectPresentation>& presentation, eKxMapProjectionStyle style,
                      bool trial = false);
  // Wraps the candidate iterator to the map's start.
  void CheckCullObjectMapIterator();

 private:
  // The number of tests a rate allows for dt seconds, carrying the rest.
  static unsigned Budget(const KxMapConfHandle<double>& rate, float dt, float& carry);

  KxMapConfHandle<double> m_cullsPerSecond;
  KxMapConfHandle<double> m_addsPerSecond;
  float m_cullCarry = 0.0f;
  float m_addCarry = 0.0f;
  SystemObjects::iterator m_currentCullObjectPair;
  // Where the next candidate stood when it was taken out between two
  // passes of tests (a host's pin removed): the next test resumes at the
  // first object there or after, so that a pin put back in its place is
  // tested in its turn and a layer refreshed faster than a pass over the
  // map is walked on, not from its start again.
  std::optional<KxMapCullObjectKey::Place> m_resumeAt;
  // The last frames whose tile set and traffic set were not settled; the
  // first frame counts as such, so no scene is complete before the second.
  uint64_t m_sceneUnsettledIn = 1;
  uint64_t m_trafficUnsettledIn = 1;
  uint64_t m_testsMade = 0;
  unsigned m_lastCullBudget = 0;
  unsigned m_lastAddBudget = 0;
  // Places touched since they were last filed that are looked at one by
  // one; more are filed first.
  static constexpr size_t kUnfiledTouches = 64;
  // The visible count this view's tests logged last.
  size_t m_loggedTestedVisible = SIZE_MAX;
};
