#pragma once
// The presentations a view currently shows, oldest admission first, with
// the shown objects counted per label identity (checksum and layer), so that
// at most "cull.road_label_count" objects of one identity show at a time:
// when more compete, those the placement's rank (KxMapCullRank: priority,
// then what the object is) puts last are duplicates, whichever showed first,
// and a newcomer that ranks before them displaces them as it comes.
// Objects without a checksum, and group icons (which stand for different
// members whatever their text), are listed but never counted.
//
// It also indexes the listed presentations by where they stand on screen,
// following each as it is rebuilt, so that a test meets only the listed
// objects that may overlap what it tests (Near), not the whole list; and
// it finds a listed presentation without a walk.
//
// The list relies on a listed object's checksum and layer staying as they
// were when it was pushed. Rendering thread only; no lock.
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "RenderEngine/Config/KxMapConfHandle.h"
#include "RenderEngine/Culling/KxMapCullObject.h"
#include "RenderEngine/Spatial/GridSpatialIndex.h"

class KxMapConf;
class KxMapCullObjectPresentation;
class KxMapCullRank;

class KxMapVisibleObjectList {
 public:
  using Presentation = std::shared_ptr<KxMapCullObjectPresentation>;
  using List = std::list<Presentation>;
  using iterator = List::iterator;
  using const_iterator = List::const_iterator;

  // Follows later changes of "cull.road_label_count"; a removed or retyped
  // setting is logged and read as its built-in value.
  explicit KxMapVisibleObjectList(const std::shared_ptr<KxMapConf>& conf);
  ~KxMapVisibleObjectList();
  KxMapVisibleObjectList(const KxMapVisibleObjectList&) = delete;
  KxMapVisibleObjectList& operator=(const KxMapVisibleObjectList&) = delete;

  // An empty presentation, or one listed already, is ignored.
  void push_back(const Presentation& presentation);
  void pop_front();
  // Moves the front to the back, as if popped and pushed again, changing
  // nothing shown (no change is noted).
  void Rotate();
  // The element after the removed one.
  iterator remove(iterator it);
  // Takes a listed presentation out and hands it over; empty when it is not
  // listed.
  Presentation take(const KxMapCullObjectPresentation& presentation);
  void clear();

  // A candidate not in the list: shown too, its identity would show more
  // often than the limit allows, and it does not rank before the last of
  // them.
  bool isDuplicate(const Presentation& candidate, const KxMapCullRank& rank) const;
  // A listed presentation: its identity shows more often than the limit
  // allows and it ranks last of them.
  bool isDuplicate(const_iterator it, const KxMapCullRank& rank) const;
  // The listed copies a candidate that is no duplicate puts beyond the
  // limit once it shows: those it ranks before, the last first. They leave
  // as it comes, so that no more copies than the limit show at once.
  std::vector<const KxMapCullObjectPresentation*> Displaced(const KxMapCullObjectPresentation& candidate,
                                                            const KxMapCullRank& rank) const;

  // Whether the presentation is listed.
  bool Lists(const KxMapCullObjectPresentation& presentation) const { return m_listed.count(&presentation) != 0; }
  // The listed presentations whose screen boxes touch the presentation's
  // (a superset of those it overlaps), in list order.
  std::vector<const Presentation*> Near(const KxMapCullObjectPresentation& presentation) const;
  // A listed presentation was rebuilt: the index follows it.
  void Moved(const KxMapCullObjectPresentation& presentation);

  // What changed in the list: where a presentation came, left or moved to
  // or from on screen, and, for one counted among the copies of its text,
  // that text. Noted as it happens, taken by the cull system.
  struct Change {
    Kx::math::BoundingBox<double> box;
    bool counted = false;
    KxMapCullObject::CheckSumWithLayer text;
  };
  std::vector<Change> TakeChanges() {
    std::vector<Change> changes;
    TakeChanges(changes);
    return changes;
  }
  // The same into `changes`, emptied first: a caller that keeps the vector
  // lends the list its room for the next changes, so that a frame of many
  // moves allocates nothing.
  void TakeChanges(std::vector<Change>& changes) {
    changes.clear();
    changes.swap(m_changes);
  }
  bool HasChanges() const { return !m_changes.empty(); }

  // The copies of one text that may show ("cull.road_label_count").
  double Limit() const { return m_roadLabelCount.Get(); }
  size_t count() const { return m_visible.size(); }
  bool empty() const { return m_visible.empty(); }
  const Presentation& front() const { return m_visible.front(); }
  iterator begin() { return m_visible.begin(); }
  iterator end() { return m_visible.end(); }
  const_iterator begin() const { return m_visible.begin(); }
  const_iterator end() const { return m_visible.end(); }
  // Identities counted (for diagnostics and tests).
  size_t CountMapSize() const { return m_countMap.size(); }

 private:
  // The listed presentations of one identity.
  using Shown = std::vector<const KxMapCullObjectPresentation*>;
  using CountMap = std::map<KxMapCullObject::CheckSumWithLayer, Shown>;

  // Whether the list counts the object among the copies of its text.
  static bool Counted(const KxMapCullObject& object);
  // Takes a listed presentation out of the count.
  void Uncount(const Presentation& presentation);
  // The listed presentations of a counted presentation's identity, or null.
  const Shown* CountOf(const KxMapCullObjectPresentation& presentation) const;
  bool Duplicate(const KxMapCullObjectPresentation& presentation, bool listed, const KxMapCullRank& rank) const;
  void LogChange(const char* operation) const;

  // Enters a presentation just pushed, and takes out one leaving.
  void Enter(iterator it);
  void Leave(const Presentation& presentation);
  void Note(const KxMapCullObjectPresentation& presentation, const Kx::math::BoundingBox<double>& box);

  // Where each listed presentation stands in the list; the order numbers
  // grow as presentations are pushed, so they follow the list's order.
  struct Listed {
    iterator position;
    uint64_t order = 0;
  };

  List m_visible;
  std::unordered_map<const KxMapCullObjectPresentation*, Listed> m_listed;
  uint64_t m_pushed = 0;
  GridSpatialIndex<const KxMapCullObjectPresentation*> m_index;
  std::vector<Change> m_changes;
  CountMap m_countMap;
  KxMapConfHandle<double> m_roadLabelCount;
};
