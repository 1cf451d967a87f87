// Group icons of the base cull system. Every frame the members of each super
// group are grouped afresh from where they stand on screen and how they
// rank, so that a view shows the same groups for the same camera whatever
// the way there. A group keeps its icon from frame to frame: it stands on
// the group's lead, holds the members, and its count text is built anew when
// the count changes, the old text drawn until the new one comes. While the
// icon shows, its members leave the placement; when it does not, or the
// group breaks up, they are placed on their own at once.
#include <algorithm>
#include <cfloat>
#include <cstddef>
#include <iterator>
#include <map>
#include <set>
#include <unordered_map>
#include <string>
#include <vector>

#include "RenderEngine/Builders/KxMapGroupIconBuilder.h"
#include "RenderEngine/Builders/KxMapRenderData.h"
#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/KxMapPickableGroupIcon.h"
#include "RenderEngine/Config/KxMapGroupIconParams.h"
#include "RenderEngine/Config/KxMapStyleParamsUtil.h"
#include "RenderEngine/Culling/KxMapBaseCullSystem.h"
#include "RenderEngine/Culling/KxMapCullImmunities.h"
#include "RenderEngine/Culling/KxMapCullObjectPresentation.h"
#include "RenderEngine/Culling/KxMapGroupIcon.h"
#include "RenderEngine/Spatial/CellSortedIndex.h"
#include "RenderEngine/Text/KxMapGlyphServer.h"
#include "RenderEngine/Text/KxUnicode.h"
#include "foundation/Log.h"

using Kx::Foundation::LogLevel_Info;

KX_LOG_INIT();
static Kx::Foundation::Topic s_groupIconTopic("annotationTest");

namespace {

// A size from the view document: truncated, negative and NaN giving 0.
unsigned Size(const KxMapConfHandle<double>& handle) {
  const int size = KxMapStyleParamsUtil::TruncateToInt(handle.GetOr(0.0), 0);
  return size > 0 ? static_cast<unsigned>(size) : 0u;
}

}  // namespace

bool KxMapBaseCullSystem::OfOneGroup(const KxMapCullObject& a, const KxMapCullObject& b) {
  return KxMapCullObject::SameIsGroupOf(a, b) || a.IsGroupOf(b) || b.IsGroupOf(a);
}

const KxMapGroupIconParams* KxMapBaseCullSystem::PlacedWith(const PlacedSet& set, const KxMapCullObject* object) {
  const auto found = std::lower_bound(set.begin(), set.end(), object,
                                      [](const auto& entry, const KxMapCullObject* key) { return entry.first < key; });
  return found != set.end() && found->first == object ? found->second : nullptr;
}

bool KxMapBaseCullSystem::StandTogether(const KxMapCullObject& a, const KxMapCullObject& b) const {
  if (OfOneGroup(a, b)) return true;
  const KxMapGroupIconParams* first = PlacedWith(m_placed, &a);
  return first && PlacedWith(m_placed, &b) == first;
}

bool KxMapBaseCullSystem::GroupInPlay(const KxMapCullObject& object) const { return GroupAt(&object) != kNoGroup; }

size_t KxMapBaseCullSystem::GroupAt(const KxMapCullObject* icon) const {
  const auto found = std::lower_bound(m_groupAt.begin(), m_groupAt.end(), std::make_pair(icon, size_t(0)));
  return found != m_groupAt.end() && found->first == icon ? found->second : kNoGroup;
}

std::shared_ptr<KxMapCullObject> KxMapBaseCullSystem::MakeGroupObject(
    const std::shared_ptr<KxMapGroupIconParams>& params, const KxMapCullObject& lead) const {
  return KxMapGroupIconBuilder::MakeGroupObject(params, lead.GetPositionDM5(),
                                                std::make_shared<KxMapPickableGroupIcon>());
}

bool KxMapBaseCullSystem::MemberInPlay(const std::shared_ptr<KxMapCullObject>& member) const {
  return member && !member->IsRemoved() && m_systemObjects.count(member) != 0 &&
         !SwitchedOff(*member, m_enabledLayers) && !Undrawn(*member);
}

bool KxMapBaseCullSystem::IconMayShow(const KxMapGroupIconParams& params, const KxMapCullObject& lead) const {
  // The view draws group icons with its 3-D text.
  if (!m_text3DShown || !params.HasValues()) return false;
  if (params.m_alwaysVisible.GetOr(false)) return true;
  if (IsRejected(KxMapCRC::OfText(params.m_text.GetOr(std::string())))) return false;
  return !m_dangerConeEnabled.Get() ||
         !m_dangerCone->OperatesOn(m_immunities->GetGroupId(params.m_immunityGroup.GetOr(std::string()), m_conf)) ||
         m_dangerCone->Inside(lead.GetPositionDM5());
}

void KxMapBaseCullSystem::GroupableMembers(const Always& always) {
  const eKxMapProjectionStyle style = FrameStyle();
  for (auto& entry : m_groupable) entry.second.clear();
  for (const auto& [object, presentation] : m_systemObjects) {
    const auto& params = object->GetSuperGroupParams();
    if (!params || !presentation || object->AlwaysShow()) continue;
    const eKxMapProjectionStyle own = object->GetProjectionStyle();
    if (own != eKxMapProjectionStyle_2DAnd3D && own != style) continue;
    if (!InThisScene(object, m_roadSet, m_vectorSet, m_viewingAlgorithm, m_enabledLayers)) continue;
    if (RejectedText(*object) || OutsideDistanceRange(*object)) continue;
    // As it stands in this frame, unfaded: a member's fade never moves it in
    // or out of a group. One not drawn is placed afresh for it, one shown at
    // rest stands so already, one fading is looked at as it will stand.
    const std::shared_ptr<KxMapCullObjectPresentation>* probe = &presentation;
    if (!presentation->IsVisible()) {
      presentation->Rebuild(MasterCamera());
    } else if (presentation->InTransition()) {
      Probe& fading = m_probes[object.get()];
      if (!fading.presentation || fading.presentation->CullObjectModel() != object)
        fading.presentation = std::make_shared<KxMapCullObjectPresentation>(object);
      fading.frame = m_frame;
      fading.presentation->Rebuild(MasterCamera());
      probe = &fading.presentation;
    }
    if (!OnScreen(*probe)) continue;
    if (OutsideCullRange(**probe)) continue;
    // What always shows wins wherever it stands: a member under it can
    // neither show nor be grouped, and is left to lose to it.
    if (!Covered(**probe, always))
      m_groupable[params].push_back(
          Groupable{object, *probe, (*probe)->GetImmunityGroupId(m_immunities, m_conf), m_rank.StandingOf(*object)});
  }
  // Probes of members that no longer fade go.
  for (auto it = m_probes.begin(); it != m_probes.end();)
    it = it->second.frame == m_frame ? std::next(it) : m_probes.erase(it);
}

bool KxMapBaseCullSystem::Covered(const KxMapCullObjectPresentation& presentation, const Always& always) const {
  const int id = presentation.GetImmunityGroupId(m_immunities, m_conf);
  return std::any_of(always.begin(), always.end(), [&](const KxMapCullObjectPresentation* other) {
    return !OfOneGroup(*presentation.CullObjectModel(), *other->CullObjectModel()) &&
           !m_immunities->CanCoexist(id, other->GetImmunityGroupId(m_immunities, m_conf)) &&
           KxMapCullObjectPresentation::collide2D(presentation, *other);
  });
}

bool KxMapBaseCullSystem::IconCovered(const std::shared_ptr<KxMapGroupIconParams>& params,
                                      const KxMapCullObject& lead, const Always& always) const {
  if (always.empty()) return false;
  const auto icon = MakeGroupObject(params, lead);
  if (icon->RawRectBounds().empty()) icon->AddRect(KxMapGroupIconBuilder::IconRect(*params));
  icon->SetImmunityEnabled(true);
  KxMapCullObjectPresentation probe(icon);
  probe.Rebuild(MasterCamera());
  return Covered(probe, always);
}

std::vector<KxMapBaseCullSystem::Members> KxMapBaseCullSystem::GroupsOf(std::vector<Groupable>& members,
                                                                        const Always& always, Members& alone) const {
  std::sort(members.begin(), members.end(),
            [](const Groupable& a, const Groupable& b) { return a.standing < b.standing; });
  // Where each stands on screen, so that a lead meets only those near it.
  CellSortedIndex& index = m_memberCells;
  index.Fill(members.size(), [&members](size_t i) { return members[i].probe->ScreenBox(); });
  const auto meets = [&](size_t lead, size_t other) {
    ++m_groupingMeetings;
    return !m_immunities->CanCoexist(members[lead].immunityGroup, members[other].immunityGroup) &&
           KxMapCullObjectPresentation::collide2D(*members[lead].probe, *members[other].probe);
  };
  std::vector<Members> groups;
  std::vector<bool> grouped(members.size(), false);
  // Who a lead takes, kept for its room from lead to lead.
  std::vector<size_t> taken;
  for (size_t lead = 0; lead < members.size(); ++lead) {
    // An icon stands on its lead's point: one off screen would not be seen,
    // one under what always shows would lose to it.
    const auto& params = members[lead].object->GetSuperGroupParams();
    if (grouped[lead] || !SpotOnScreen(*members[lead].object) || IconCovered(params, *members[lead].object, always))
      continue;
    const Kx::math::BoundingBox<double>& box = members[lead].probe->ScreenBox();
    // A lead whose icon the view would not draw leads no group: it only
    // shows on its own when it meets nobody. Which one it meets first
    // does not matter, so each such lead costs its first meeting, and
    // grouping stays linear in the members whatever the view draws.
    if (!IconMayShow(*params, *members[lead].object)) {
      const bool meetsAny = index.AnyNear(box, [&](size_t other) {
        return other != lead && !grouped[other] && meets(lead, other);
      });
      if (meetsAny) continue;
      grouped[lead] = true;
      alone.push_back(members[lead].object);
      continue;
    }
    taken.assign(1, lead);
    index.ForEachNear(box, [&](size_t other) {
      if (other != lead && !grouped[other] && meets(lead, other)) taken.push_back(other);
    });
    // A lead that meets nobody shows on its own.
    if (taken.size() < 2) {
      grouped[lead] = true;
      alone.push_back(members[lead].object);
      continue;
    }
    // In rank order, as the members are.
    std::sort(taken.begin() + 1, taken.end());
    Members group;
    group.reserve(taken.size());
    for (const size_t index : taken) {
      grouped[index] = true;
      group.push_back(members[index].object);
    }
    groups.push_back(std::move(group));
  }
  return groups;
}

KxMapBaseCullSystem::Presentations KxMapBaseCullSystem::Regroup() {
  Presentations placeNow;
  // Every super group with members or groups in play, even when none of
  // its members takes part now: its groups then retire.
  Always always;
  for (const auto& shown : *m_visibleObjectList) {
    if (shown && !shown->IsCulled() && shown->CullObjectModel()->AlwaysShow()) always.push_back(shown.get());
  }
  GroupableMembers(always);
  m_groupingBefore.swap(m_grouping);
  m_grouping.clear();
  for (const auto& entry : m_groupable) {
    for (const Groupable& member : entry.second) m_grouping.push_back(member.object.get());
  }
  std::sort(m_grouping.begin(), m_grouping.end());
  for (const Group& group : m_groups) m_groupable[group.icon->CullObjectModel()->IsGroupOf()];
  m_placedBefore.swap(m_placed);
  m_placed.clear();
  for (auto it = m_groupable.begin(); it != m_groupable.end();) {
    const auto& params = it->first;
    auto& members = it->second;
    Members alone;
    const std::vector<Members> formed = GroupsOf(members, always, alone);
    KeepIcons(params, formed);
    for (const Members& group : formed) {
      for (const auto& member : group) m_placed.emplace_back(member.get(), params.get());
    }
    for (const auto& member : alone) m_placed.emplace_back(member.get(), params.get());
    // A super group with nothing in play is forgotten; the others keep the
    // room of their lists, not their members.
    const bool inPlay = !members.empty() || std::any_of(m_groups.begin(), m_groups.end(), [&](const Group& group) {
      return group.icon->CullObjectModel()->IsGroupOf() == params;
    });
    members.clear();
    it = inPlay ? std::next(it) : m_groupable.erase(it);
  }
  std::sort(m_placed.begin(), m_placed.end());

  // The members of an icon that shows leave the placement; those of one
  // that does not, or no longer of a group, are placed again. Those of an
  // icon being built show side by side until it comes.
  ObjectSet represented;
  for (const Group& group : m_groups) {
    if (group.icon->IsCulled()) continue;
    for (const auto& member : group.members) represented.push_back(member.get());
  }
  std::sort(represented.begin(), represented.end());
  for (const auto& [object, presentation] : m_systemObjects) {
    if (!presentation || !object->GetSuperGroupParams()) continue;
    const bool grouped = In(represented, object.get());
    if (grouped == presentation->IsGrouped()) {
      // Come into play, or newly placed by the grouping: placed at once.
      const bool arrived = In(m_grouping, object.get()) && !In(m_groupingBefore, object.get());
      const bool placed = PlacedWith(m_placed, object.get()) && !PlacedWith(m_placedBefore, object.get());
      if (!grouped && presentation->IsCulled() && (arrived || placed)) placeNow.push_back(presentation);
      continue;
    }
    presentation->SetGrouped(grouped);
    if (grouped) {
      presentation->SetCulled(true);
      m_visibleObjectList->take(*presentation);
    } else if (InThisScene(object, m_roadSet, m_vectorSet, m_viewingAlgorithm, m_enabledLayers)) {
      placeNow.push_back(presentation);
    }
  }
  // Icons that overlap are drawn in the order of their ranks now.
  SortGroupIcons();
  // An icon just built takes its place at once.
  for (const Group& group : m_groups) {
    const auto entry = m_systemObjects.find(group.icon->CullObjectModel());
    if (entry != m_systemObjects.end() && group.icon->IsCulled() && group.icon->TestedIn() == 0)
      placeNow.push_back(group.icon);
  }
  return placeNow;
}

void KxMapBaseCullSystem::KeepIcons(const std::shared_ptr<KxMapGroupIconParams>& params,
                                    const std::vector<Members>& formed) {
  // The groups in play of the super group, by position in m_groups; each
  // lookup below by lead or member, so that keeping icons costs in step
  // with the members, not with the groups squared.
  std::vector<size_t> held;
  // (object, group) pairs sorted by object: the leads, and every member.
  using Filed = std::vector<std::pair<const KxMapCullObject*, size_t>>;
  Filed byLead, byMember;
  for (size_t g = 0; g < m_groups.size(); ++g) {
    const Group& group = m_groups[g];
    if (group.icon->CullObjectModel()->IsGroupOf() != params) continue;
    held.push_back(g);
    if (!group.members.empty()) byLead.emplace_back(group.members.front().get(), g);
    for (const auto& member : group.members) byMember.emplace_back(member.get(), g);
  }
  std::sort(byLead.begin(), byLead.end());
  std::sort(byMember.begin(), byMember.end());
  const auto filedAs = [](const Filed& filed, const KxMapCullObject* object) {
    return std::equal_range(filed.begin(), filed.end(), std::make_pair(object, size_t(0)),
                            [](const auto& a, const auto& b) { return a.first < b.first; });
  };
  std::vector<bool> taken(m_groups.size(), false);
  constexpr size_t kNone = SIZE_MAX;
  std::vector<size_t> continued(formed.size(), kNone);
  // A group on the same lead continues its icon (of two on one lead, the
  // earlier).
  for (size_t i = 0; i < formed.size(); ++i) {
    const auto same = filedAs(byLead, formed[i].front().get());
    if (same.first == same.second || taken[same.first->second]) continue;
    continued[i] = same.first->second;
    taken[same.first->second] = true;
  }
  // Else the one sharing most of its members, the first-ranked lead first
  // (of equals, the earlier).
  std::vector<std::pair<size_t, size_t>> shared;
  for (size_t i = 0; i < formed.size(); ++i) {
    if (continued[i] != kNone) continue;
    shared.clear();
    for (const auto& member : formed[i]) {
      const auto found = filedAs(byMember, member.get());
      for (auto it = found.first; it != found.second; ++it) {
        if (!taken[it->second]) shared.emplace_back(it->second, 0);
      }
    }
    // Counted per group, in the order of m_groups.
    std::sort(shared.begin(), shared.end());
    for (size_t k = 0, n = 0; k < shared.size(); k = n) {
      for (n = k; n < shared.size() && shared[n].first == shared[k].first; ++n) {
      }
      shared[k].second = n - k;
    }
    size_t best = kNone, most = 0;
    for (const auto& [g, count] : shared) {
      if (count == 0) continue;
      if (count > most || (count == most && best != kNone &&
                           m_rank.Before(*m_groups[g].members.front(), *m_groups[best].members.front()))) {
        best = g;
        most = count;
      }
    }
    if (best == kNone) continue;
    continued[i] = best;
    taken[best] = true;
  }
  // The groups left over retire; the others keep their order, and new
  // groups follow in the order they formed.
  std::vector<std::shared_ptr<KxMapCullObjectPresentation>> icons(formed.size());
  for (size_t i = 0; i < formed.size(); ++i) {
    if (continued[i] != kNone) icons[i] = m_groups[continued[i]].icon;
  }
  std::vector<bool> retiring(m_groups.size(), false);
  for (const size_t g : held) {
    if (taken[g]) continue;
    retiring[g] = true;
    Retire(m_groups[g]);
  }
  std::vector<Group> kept;
  kept.reserve(m_groups.size());
  for (size_t g = 0; g < m_groups.size(); ++g) {
    if (!retiring[g]) kept.push_back(std::move(m_groups[g]));
  }
  m_groups.swap(kept);
  for (size_t i = 0; i < formed.size(); ++i) {
    if (icons[i]) continue;
    Group group;
    group.icon = std::make_shared<KxMapCullObjectPresentation>(MakeGroupObject(params, *formed[i].front()));
    icons[i] = group.icon;
    m_groups.push_back(std::move(group));
  }
  IndexGroups();
  for (size_t i = 0; i < formed.size(); ++i) Follow(m_groups[GroupAt(icons[i]->CullObjectModel().get())], formed[i]);
}

void KxMapBaseCullSystem::IndexGroups() {
  m_groupAt.clear();
  for (size_t g = 0; g < m_groups.size(); ++g) m_groupAt.emplace_back(m_groups[g].icon->CullObjectModel().get(), g);
  std::sort(m_groupAt.begin(), m_groupAt.end());
}

void KxMapBaseCullSystem::Follow(Group& group, const Members& members) {
  const auto& object = group.icon->CullObjectModel();
  if (group.members != members) {
    group.members = members;
    object->SetMembers(members);
  }
  // The icon stands on its lead wherever the camera or the host moves it.
  const auto at = members.front()->GetPositionDM5();
  if (!(object->GetPositionDM5() == at)) {
    object->SetPositionDM5(at);
    if (m_systemObjects.count(object)) group.icon->Rebuild(MasterCamera());
  }
  // A document merged since the text was made may change its look: made
  // again, as an icon made now is.
  const bool sameLook = group.revision == m_conf->DocumentRevision();
  if (members.size() == group.queued && sameLook) return;
  // Back to the count it shows: the text built for another is dropped when
  // it comes.
  if (members.size() == group.delivered && sameLook) {
    group.queued = members.size();
    return;
  }
  QueueText(group);
}

void KxMapBaseCullSystem::QueueText(Group& group) {
  const auto& params = group.icon->CullObjectModel()->IsGroupOf();
  if (!m_groupIcons) m_groupIcons = std::make_shared<std::deque<KxMapGroupIcon>>();
  const auto& object = group.icon->CullObjectModel();
  m_groupIcons->emplace_back(object->GetPositionDM5(), params, nullptr, object->GetPickable());
  KxMapGroupIcon& icon = m_groupIcons->back();
  icon.m_members.assign(group.members.begin(), group.members.end());
  icon.m_presentation = group.icon;
  group.queued = group.members.size();
  group.revision = m_conf->DocumentRevision();
  if (!m_glyphServer) return;
  int style = eKxMapFontStyle_Regular;
  if (params->m_fontBold.GetOr(false)) style |= eKxMapFontStyle_Bold;
  if (params->m_fontItalic.GetOr(false)) style |= eKxMapFontStyle_Italic;
  // The style's text followed by the member count.
  const std::string text = params->m_text.GetOr(std::string()) + std::to_string(group.members.size());
  icon.m_glyphs = m_glyphServer->GetGlyphString(KxUTF8StringToUnicodeString(text),
                                                params->m_fontFace.GetOr(std::string()), eKxMapFontStyle(style),
                                                Size(params->m_fontSize), Size(params->m_fontHaloSize));
}

void KxMapBaseCullSystem::Retire(Group& group) {
  const auto& icon = group.icon;
  icon->SetCulled(true);
  m_visibleObjectList->take(*icon);
  // Never placed, or gone from the placement (a Reset): nothing fades.
  if (!m_systemObjects.count(icon->CullObjectModel())) icon->CullObjectModel()->SetEnabled(false);
}

void KxMapBaseCullSystem::AddGroupIconRenderData(const std::shared_ptr<GroupIconRenderData>& renderData) {
  if (!renderData || !renderData->HasSegments() || !renderData->GetSegments().texts) return;
  // The icons whose new text is taken, sorted: their earlier texts go.
  std::vector<const KxMapCullObjectPresentation*> renewed;
  for (auto& text : *renderData->GetSegments().texts) {
    if (!text.presentation) continue;
    const size_t at = GroupAt(text.presentation->CullObjectModel().get());
    auto group = at != kNoGroup && m_groups[at].icon == text.presentation ? m_groups.begin() + std::ptrdiff_t(at)
                                                                           : m_groups.end();
    if (group == m_groups.end() && text.madeHere) {
      // A group formed elsewhere: it is in play until the grouping says
      // otherwise.
      Group adopted;
      adopted.icon = text.presentation;
      if (const auto& members = text.presentation->CullObjectModel()->Members()) {
        for (const auto& weak : *members) {
          if (const auto member = weak.lock()) adopted.members.push_back(member);
        }
      }
      adopted.queued = text.members;
      m_groups.push_back(std::move(adopted));
      IndexGroups();
      group = std::prev(m_groups.end());
    }
    // A group that has gone, or a count the group no longer shows.
    if (group == m_groups.end() || (group->delivered != 0 && text.members != group->queued)) {
      text.presentation.reset();
      continue;
    }
    renewed.push_back(text.presentation.get());
    group->delivered = text.members;
    text.presentation->CullObjectModel()->SetRects(text.bounds);
    if (!m_systemObjects.count(text.presentation->CullObjectModel())) AddCullObjectPresentation(text.presentation);
    text.presentation->Rebuild(MasterCamera());
  }
  if (renewed.empty()) return;
  // In place of the texts they showed: one walk over the texts drawn now,
  // with no node made for each.
  std::sort(renewed.begin(), renewed.end());
  if (m_groupIconRenderData) {
    for (const auto& earlier : *m_groupIconRenderData) {
      for (auto& old : *earlier->GetSegments().texts) {
        if (old.presentation && std::binary_search(renewed.begin(), renewed.end(), old.presentation.get()))
          old.presentation.reset();
      }
    }
  } else {
    m_groupIconRenderData = std::make_shared<GroupIconRenderDataList>();
  }
  m_groupIconRenderData->push_back(renderData);
  SortGroupIcons();
}

void KxMapBaseCullSystem::SortGroupIcons() {
  if (!m_groupIconRenderData) return;
  // The icon a render data draws: its first group's.
  const auto iconOf = [](const std::shared_ptr<GroupIconRenderData>& renderData) -> const KxMapCullObject* {
    for (const auto& text : *renderData->GetSegments().texts) {
      if (text.presentation) return text.presentation->CullObjectModel().get();
    }
    return nullptr;
  };
  using Entry = GroupIconRenderDataList::iterator;
  std::vector<std::pair<KxMapCullRank::Standing, Entry>> ranked;
  ranked.reserve(m_groupIconRenderData->size());
  for (auto it = m_groupIconRenderData->begin(); it != m_groupIconRenderData->end(); ++it) {
    const KxMapCullObject* icon = iconOf(*it);
    ranked.emplace_back(icon ? m_rank.StandingOf(*icon) : KxMapCullRank::Standing(), it);
  }
  // Drawn last, on top, the one that ranks first. The entries are moved,
  // not made again.
  std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return b.first < a.first; });
  for (const auto& entry : ranked)
    m_groupIconRenderData->splice(m_groupIconRenderData->end(), *m_groupIconRenderData, entry.second);
}

void KxMapBaseCullSystem::PruneGroupIcons() {
  if (!m_groupIconRenderData) return;
  for (auto it = m_groupIconRenderData->begin(); it != m_groupIconRenderData->end();) {
    auto& texts = *(*it)->GetSegments().texts;
    for (auto& text : texts) {
      if (!text.presentation) continue;
      const auto& object = text.presentation->CullObjectModel();
      // Out of play and faded out (or never placed): gone for good.
      if (!GroupInPlay(*object) && !text.presentation->IsVisible()) {
        const auto entry = m_systemObjects.find(object);
        if (entry != m_systemObjects.end() && entry->second == text.presentation) EraseCullObject(entry);
        text.presentation.reset();
      }
    }
    // A batch lives while one of its texts is drawn, its vertices with it;
    // the texts no longer drawn go, so that what is walked each frame is
    // what is drawn, however many texts a moving fleet has renewed since.
    texts.erase(std::remove_if(texts.begin(), texts.end(), [](const auto& text) { return !text.presentation; }),
                texts.end());
    it = texts.empty() ? m_groupIconRenderData->erase(it) : std::next(it);
  }
  if (m_groupIconRenderData->size() != m_loggedGroupIcons) {
    m_loggedGroupIcons = m_groupIconRenderData->size();
    KX_LOG(s_groupIconTopic, LogLevel_Info) << "group icon count: " << m_loggedGroupIcons;
  }
}

void KxMapBaseCullSystem::ForgetGroups() {
  for (Group& group : m_groups) Retire(group);
  m_groups.clear();
  IndexGroups();
  m_placed.clear();
  m_grouping.clear();
  m_groupable.clear();
  m_probes.clear();
}

void KxMapBaseCullSystem::ReleaseGroupIcons() {
  for (Group& group : m_groups) {
    Retire(group);
    group.icon->CullObjectModel()->SetEnabled(false);
    const auto entry = m_systemObjects.find(group.icon->CullObjectModel());
    if (entry != m_systemObjects.end()) EraseCullObject(entry);
  }
  m_groups.clear();
  IndexGroups();
  m_placed.clear();
  if (m_groupIconRenderData) m_groupIconRenderData->clear();
}
