/*
 * Keeps one ordered list of shown presentations in step with three lookups beside it: a map from
 * raw pointer to list position and order number, a spatial index of screen boxes, and a map from
 * label identity to the copies showing. Joining goes through Enter and leaving through Leave,
 * while clear empties everything in bulk. Each of these also appends to the pending changes, which
 * build up until they are taken. The duplicate tests read the identity map and the overlap query
 * reads the index, so a structure updated alone would give answers that disagree with the list.
 */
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

namespace {

// The index's cells: an eighth of the screen's half-width, a few pins a
// side on a phone.
constexpr double kCell = 0.125;

}  // namespace

KxMapVisibleObjectList::KxMapVisibleObjectList(const std::shared_ptr<KxMapConf>& conf)
    : m_index(kCell),
      m_roadLabelCount(KxMapViewConfReader(conf, s_visibleListTopic).Live<double>("cull.road_label_count")) {
  assert(conf && "conf");
}

KxMapVisibleObjectList::~KxMapVisibleObjectList() {
  // The presentations outlive the list when others hold them.
  for (const Presentation& presentation : m_visible) presentation->SetListedIn(nullptr);
}

// The box is passed in rather than read from the presentation, because a change may concern the
// place just left, which the presentation itself no longer reports.
void KxMapVisibleObjectList::Note(const KxMapCullObjectPresentation& presentation,
                                  const Kx::math::BoundingBox<double>& box) {
  Change change;
  change.box = box;
  const KxMapCullObject& object = *presentation.CullObjectModel();
  change.counted = Counted(object);
  if (change.counted) change.text = object.GetCheckSumWithLayer();
  m_changes.push_back(change);
}

// The list node must exist already, since its iterator is stored here; std::list keeps that
// iterator valid while other nodes come and go.
void KxMapVisibleObjectList::Enter(iterator it) {
  const Presentation& presentation = *it;
  m_listed[presentation.get()] = Listed{it, ++m_pushed};
  m_index.Insert(presentation.get(), presentation->ScreenBox());
  presentation->SetListedIn(this);
  Note(*presentation, presentation->ScreenBox());
  const KxMapCullObject& object = *presentation->CullObjectModel();
  if (Counted(object)) m_countMap[object.GetCheckSumWithLayer()].push_back(presentation.get());
}

void KxMapVisibleObjectList::Leave(const Presentation& presentation) {
  presentation->SetListedIn(nullptr);
  // The box comes from the index, where the presentation was last known to stand, and is read
  // before Remove drops it.
  if (const auto* box = m_index.BoxOf(presentation.get())) Note(*presentation, *box);
  m_index.Remove(presentation.get());
  m_listed.erase(presentation.get());
  Uncount(presentation);
}

void KxMapVisibleObjectList::Rotate() {
  if (m_visible.size() < 2) return;
  // Splicing relinks the same node, so the stored position stays valid and just the order number
  // needs renewing: orders 1, 2, 3 become 2, 3, 4.
  m_visible.splice(m_visible.end(), m_visible, m_visible.begin());
  m_listed[m_visible.back().get()].order = ++m_pushed;
}

void KxMapVisibleObjectList::push_back(const Presentation& presentation) {
  // A second push of the same pointer would overwrite its entry in m_listed and leave the first
  // node unreachable by lookup.
  if (!presentation || Lists(*presentation)) return;
  m_visible.push_back(presentation);
  Enter(std::prev(m_visible.end()));
  LogChange("push_back: visible count: ");
}

void KxMapVisibleObjectList::pop_front() {
  if (m_visible.empty()) return;
  // A copy, not a reference: pop_front destroys the node, and Leave still needs the presentation
  // afterwards.
  const Presentation presentation = m_visible.front();
  m_visible.pop_front();
  Leave(presentation);
  LogChange("pop_front: visible count: ");
}

KxMapVisibleObjectList::iterator KxMapVisibleObjectList::remove(iterator it) {
  const Presentation presentation = *it;
  it = m_visible.erase(it);
  Leave(presentation);
  LogChange("remove: visible count: ");
  return it;
}

KxMapVisibleObjectList::Presentation KxMapVisibleObjectList::take(const KxMapCullObjectPresentation& presentation) {
  const auto found = m_listed.find(&presentation);
  if (found == m_listed.end()) return nullptr;
  // Copied out first, because remove erases both the list node and the map entry that `found`
  // refers to.
  const Presentation taken = *found->second.position;
  remove(found->second.position);
  return taken;
}

void KxMapVisibleObjectList::clear() {
  for (const Presentation& presentation : m_visible) {
    presentation->SetListedIn(nullptr);
    Note(*presentation, presentation->ScreenBox());
  }
  m_visible.clear();
  m_listed.clear();
  m_index.Clear();
  m_countMap.clear();
}

// Sorting by order number restores list order, whatever order the index visits its cells in. The
// returned pointers refer to the list's own nodes, so each is valid until its presentation leaves
// the list.
std::vector<const KxMapVisibleObjectList::Presentation*> KxMapVisibleObjectList::Near(
    const KxMapCullObjectPresentation& presentation) const {
  std::vector<std::pair<uint64_t, const Presentation*>> near;
  m_index.ForEachNear(presentation.ScreenBox(), [&](const KxMapCullObjectPresentation* listed) {
    const Listed& at = m_listed.at(listed);
    near.emplace_back(at.order, &*at.position);
  });
  std::sort(near.begin(), near.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<const Presentation*> ordered;
  ordered.reserve(near.size());
  for (const auto& entry : near) ordered.push_back(entry.second);
  return ordered;
}

// An unlisted presentation has no box in the index and is ignored. A rebuild that leaves centre
// and size equal notes no change.
void KxMapVisibleObjectList::Moved(const KxMapCullObjectPresentation& presentation) {
  const auto* before = m_index.BoxOf(&presentation);
  if (!before) return;
  const Kx::math::BoundingBox<double>& now = presentation.ScreenBox();
  if (before->center == now.center && before->size == now.size) return;
  // Both where it stood and where it stands now.
  Note(presentation, *before);
  Note(presentation, now);
  // Comes after both notes, since `before` was obtained from the index and must be read while the
  // old box is still held there.
  m_index.Insert(&presentation, now);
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
  // Dropping an emptied entry keeps the map's size equal to the number of identities showing.
  if (shown.empty()) m_countMap.erase(it);
}

const KxMapVisibleObjectList::Shown* KxMapVisibleObjectList::CountOf(
    const KxMapCullObjectPresentation& presentation) const {
  const KxMapCullObject& object = *presentation.CullObjectModel();
  if (!Counted(object)) return nullptr;
  const auto it = m_countMap.find(object.GetCheckSumWithLayer());
  return it == m_countMap.end() ? nullptr : &it->second;
}

// With a limit of 2 and two copies listed, a listed copy gives 2 > 2 and is no duplicate, while a
// candidate gives 3 > 2 and goes on to the rank test. Of several listed copies beyond the limit,
// one call marks just the last in rank; the next becomes a duplicate once that one has left.
bool KxMapVisibleObjectList::Duplicate(const KxMapCullObjectPresentation& presentation, bool listed,
                                       const KxMapCullRank& rank) const {
  const Shown* shown = CountOf(presentation);
  if (!shown || shown->empty()) return false;
  // A listed presentation counts itself among them; a candidate counts as
  // if it showed.
  const double count = static_cast<double>(shown->size() + (listed ? 0 : 1));
  // The limit is a double: at 2.5 two copies may show and a third is too many.
  if (!(count > m_roadLabelCount.Get())) return false;
  const KxMapCullObjectPresentation* last = shown->front();
  for (const KxMapCullObjectPresentation* other : *shown) {
    if (rank.Before(*last->CullObjectModel(), *other->CullObjectModel())) last = other;
  }
  if (listed) return last == &presentation;
  // A candidate that ties with the last copy is a duplicate, so the copy already showing keeps its
  // place.
  return !rank.Before(*presentation.CullObjectModel(), *last->CullObjectModel());
}

bool KxMapVisibleObjectList::isDuplicate(const Presentation& candidate, const KxMapCullRank& rank) const {
  return candidate && Duplicate(*candidate, false, rank);
}

bool KxMapVisibleObjectList::isDuplicate(const_iterator it, const KxMapCullRank& rank) const {
  return Duplicate(**it, true, rank);
}

// With a limit of 2, copies A and B in rank order and a candidate ranking between them, 2 + 1
// exceeds 2 and B is displaced; then 1 + 1 does not, and A stays. Nothing is removed here: the
// caller gets plain pointers to presentations that are still listed.
std::vector<const KxMapCullObjectPresentation*> KxMapVisibleObjectList::Displaced(
    const KxMapCullObjectPresentation& candidate, const KxMapCullRank& rank) const {
  std::vector<const KxMapCullObjectPresentation*> displaced;
  const Shown* shown = CountOf(candidate);
  if (!shown) return displaced;
  // Sorts a copy, as the stored vector keeps the order of arrival.
  Shown copies = *shown;
  std::sort(copies.begin(), copies.end(),
            [&rank](const KxMapCullObjectPresentation* a, const KxMapCullObjectPresentation* b) {
              return rank.Before(*a->CullObjectModel(), *b->CullObjectModel());
            });
  const double limit = m_roadLabelCount.Get();
  // With the candidate shown, from the last copy on.
  while (!copies.empty() && static_cast<double>(copies.size() + 1) > limit) {
    const KxMapCullObjectPresentation* last = copies.back();
    // The copies left rank no later than this one, so the first that the candidate does not rank
    // before ends the search.
    if (last == &candidate || !rank.Before(*candidate.CullObjectModel(), *last->CullObjectModel())) break;
    displaced.push_back(last);
    copies.pop_back();
  }
  return displaced;
}

void KxMapVisibleObjectList::LogChange(const char* operation) const {
  KX_LOG(s_visibleListTopic, LogLevel_Info) << operation << count() << "\t count map size: " << m_countMap.size();
}
