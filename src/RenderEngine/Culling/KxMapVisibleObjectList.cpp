#include "RenderEngine/Culling/KxMapVisibleObjectList.h"

#include <cassert>

#include "RenderEngine/Config/KxMapViewConfReader.h"
#include "RenderEngine/Culling/KxMapCullObjectPresentation.h"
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
  if (!KxMapCRC::null(object.GetCheckSum())) {
    auto& priorities = m_countMap[object.GetCheckSumWithLayer()];
    if (!priorities) priorities = std::make_shared<Priorities>();
    priorities->insert(object.GetPriority());
  }
  LogChange("push_back: visible count: ");
}

void KxMapVisibleObjectList::pop_front() {
  if (m_visible.empty()) return;
  const Presentation presentation = m_visible.front();
  m_visible.pop_front();
  Uncount(presentation, false);
  LogChange("pop_front: visible count: ");
}

KxMapVisibleObjectList::iterator KxMapVisibleObjectList::remove(iterator it) {
  const Presentation presentation = *it;
  it = m_visible.erase(it);
  Uncount(presentation, true);
  LogChange("remove: visible count: ");
  return it;
}

void KxMapVisibleObjectList::clear() {
  m_visible.clear();
  m_countMap.clear();
}

void KxMapVisibleObjectList::Uncount(const Presentation& presentation, bool mustHavePriority) {
  const KxMapCullObject& object = *presentation->CullObjectModel();
  if (KxMapCRC::null(object.GetCheckSum())) return;
  const auto it = m_countMap.find(object.GetCheckSumWithLayer());
  assert(it != m_countMap.end() && "it != m_countMap.end()");
  if (it == m_countMap.end()) return;
  Priorities& priorities = *it->second;
  const auto priorityIter = priorities.find(object.GetPriority());
  if (mustHavePriority) assert(priorityIter != priorities.end() && "priorityIter != priorities->end()");
  if (priorityIter != priorities.end()) priorities.erase(priorityIter);
  if (priorities.empty()) m_countMap.erase(it);
}

const KxMapVisibleObjectList::Priorities* KxMapVisibleObjectList::CountOf(
    const KxMapCullObjectPresentation& presentation) const {
  const KxMapCullObject& object = *presentation.CullObjectModel();
  if (KxMapCRC::null(object.GetCheckSum())) return nullptr;
  const auto it = m_countMap.find(object.GetCheckSumWithLayer());
  return it == m_countMap.end() ? nullptr : it->second.get();
}

bool KxMapVisibleObjectList::Duplicate(const KxMapCullObjectPresentation& presentation, bool listed) const {
  const Priorities* priorities = CountOf(presentation);
  if (!priorities || priorities->empty()) return false;
  // A listed presentation counts itself among the priorities.
  const double shown = static_cast<double>(priorities->size());
  const double limit = m_roadLabelCount.Get();
  if (listed ? !(shown > limit) : shown < limit) return false;
  return !(presentation.CullObjectModel()->GetPriority() > *priorities->begin());
}

bool KxMapVisibleObjectList::isDuplicate(const Presentation& candidate) const {
  return candidate && Duplicate(*candidate, false);
}

bool KxMapVisibleObjectList::isDuplicate(const_iterator it) const { return Duplicate(**it, true); }

void KxMapVisibleObjectList::LogChange(const char* operation) const {
  KX_LOG(s_visibleListTopic, LogLevel_Info) << operation << count() << "\t count map size: " << m_countMap.size();
}
