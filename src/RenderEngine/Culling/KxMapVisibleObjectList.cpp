#include "RenderEngine/Culling/KxMapVisibleObjectList.h"

#include <algorithm>
#include <cassert>

#include "RenderEngine/Config/KxMapViewConfReader.h"
#include "RenderEngine/Culling/KxMapCullObjectPresentation.h"
#include "RenderEngine/Culling/KxMapCullRank.h"
#include "foundation/Log.h"

using Kx::Foundation::LogLevel_Info;

KX_LOG_INIT();
static Kx::Foundation::Topic s_visibleListTopic("KxMapVisibleObjectList");

KxMapVisibleObjectList::KxMapVisibleObjectList(const std::shared_ptr<KxMapConf>& conf)
    : m_roadLabelCount(KxMapViewConfReader(conf, s_visibleListTopic).Live<double>("cull.road_label_count")) {
  assert(conf && "conf");
}

void KxMapVisibleObjectList::push_back(const Presentation& presentation) {
  if (!presentation) return;
  m_visible.push_back(presentation);
  const KxMapCullObject& object = *presentation->CullObjectModel();
  if (Counted(object)) m_countMap[object.GetCheckSumWithLayer()].push_back(presentation.get());
  LogChange("push_back: visible count: ");
}

void KxMapVisibleObjectList::pop_front() {
  if (m_visible.empty()) return;
  const Presentation presentation = m_visible.front();
  m_visible.pop_front();
  Uncount(presentation);
  LogChange("pop_front: visible count: ");
}

KxMapVisibleObjectList::iterator KxMapVisibleObjectList::remove(iterator it) {
  const Presentation presentation = *it;
  it = m_visible.erase(it);
  Uncount(presentation);
  LogChange("remove: visible count: ");
  return it;
}

KxMapVisibleObjectList::Presentation KxMapVisibleObjectList::take(const KxMapCullObjectPresentation& presentation) {
  const auto it = std::find_if(m_visible.begin(), m_visible.end(),
                               [&presentation](const Presentation& listed) { return listed.get() == &presentation; });
  if (it == m_visible.end()) return nullptr;
  const Presentation taken = *it;
  remove(it);
  return taken;
}

void KxMapVisibleObjectList::clear() {
  m_visible.clear();
  m_countMap.clear();
}

bool KxMapVisibleObjectList::Counted(const KxMapCullObject& object) {
  return !KxMapCRC::null(object.GetCheckSum()) && !object.IsGroupOf();
}

void KxMapVisibleObjectList::Uncount(const Presentation& presentation) {
  const KxMapCullObject& object = *presentation->CullObjectModel();
  if (!Counted(object)) return;
  const auto it = m_countMap.find(object.GetCheckSumWithLayer());
  assert(it != m_countMap.end() && "it != m_countMap.end()");
  if (it == m_countMap.end()) return;
  Shown& shown = it->second;
  const auto found = std::find(shown.begin(), shown.end(), presentation.get());
  assert(found != shown.end() && "found != shown.end()");
  if (found != shown.end()) shown.erase(found);
  if (shown.empty()) m_countMap.erase(it);
}

const KxMapVisibleObjectList::Shown* KxMapVisibleObjectList::CountOf(
    const KxMapCullObjectPresentation& presentation) const {
  const KxMapCullObject& object = *presentation.CullObjectModel();
  if (!Counted(object)) return nullptr;
  const auto it = m_countMap.find(object.GetCheckSumWithLayer());
  return it == m_countMap.end() ? nullptr : &it->second;
}

bool KxMapVisibleObjectList::Duplicate(const KxMapCullObjectPresentation& presentation, bool listed,
                                       const KxMapCullRank& rank) const {
  const Shown* shown = CountOf(presentation);
  if (!shown || shown->empty()) return false;
  // A listed presentation counts itself among them; a candidate counts as
  // if it showed.
  const double count = static_cast<double>(shown->size() + (listed ? 0 : 1));
  if (!(count > m_roadLabelCount.Get())) return false;
  const KxMapCullObjectPresentation* last = shown->front();
  for (const KxMapCullObjectPresentation* other : *shown) {
    if (rank.Before(*last->CullObjectModel(), *other->CullObjectModel())) last = other;
  }
  if (listed) return last == &presentation;
  return !rank.Before(*presentation.CullObjectModel(), *last->CullObjectModel());
}

bool KxMapVisibleObjectList::isDuplicate(const Presentation& candidate, const KxMapCullRank& rank) const {
  return candidate && Duplicate(*candidate, false, rank);
}

bool KxMapVisibleObjectList::isDuplicate(const_iterator it, const KxMapCullRank& rank) const {
  return Duplicate(**it, true, rank);
}

std::vector<const KxMapCullObjectPresentation*> KxMapVisibleObjectList::Displaced(
    const KxMapCullObjectPresentation& candidate, const KxMapCullRank& rank) const {
  std::vector<const KxMapCullObjectPresentation*> displaced;
  const Shown* shown = CountOf(candidate);
  if (!shown) return displaced;
  Shown copies = *shown;
  std::sort(copies.begin(), copies.end(),
            [&rank](const KxMapCullObjectPresentation* a, const KxMapCullObjectPresentation* b) {
              return rank.Before(*a->CullObjectModel(), *b->CullObjectModel());
            });
  const double limit = m_roadLabelCount.Get();
  // With the candidate shown, from the last copy on.
  while (!copies.empty() && static_cast<double>(copies.size() + 1) > limit) {
    const KxMapCullObjectPresentation* last = copies.back();
    if (last == &candidate || !rank.Before(*candidate.CullObjectModel(), *last->CullObjectModel())) break;
    displaced.push_back(last);
    copies.pop_back();
  }
  return displaced;
}

void KxMapVisibleObjectList::LogChange(const char* operation) const {
  KX_LOG(s_visibleListTopic, LogLevel_Info) << operation << count() << "\t count map size: " << m_countMap.size();
}
