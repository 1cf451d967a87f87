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
// The list relies on a listed object's checksum and layer staying as they
// were when it was pushed. Rendering thread only; no lock.
#include <list>
#include <map>
#include <memory>
#include <vector>

#include "RenderEngine/Config/KxMapConfHandle.h"
#include "RenderEngine/Culling/KxMapCullObject.h"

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

  // An empty presentation is ignored.
  void push_back(const Presentation& presentation);
  void pop_front();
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

  List m_visible;
  CountMap m_countMap;
  KxMapConfHandle<double> m_roadLabelCount;
};
