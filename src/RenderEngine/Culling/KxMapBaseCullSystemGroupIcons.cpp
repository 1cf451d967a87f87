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
#include <set>
#include <iterator>
#include <string>
#include <vector>

#include "RenderEngine/Builders/KxMapGroupIconBuilder.h"
#include "RenderEngine/Builders/KxMapRenderData.h"
#include "RenderEngine/Camera/KxMapPickableGroupIcon.h"
#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapGroupIconParams.h"
#include "RenderEngine/Config/KxMapStyleParamsUtil.h"
#include "RenderEngine/Culling/KxMapBaseCullSystem.h"
#include "RenderEngine/Culling/KxMapCullImmunities.h"
#include "RenderEngine/Culling/KxMapCullObjectPresentation.h"
#include "RenderEngine/Culling/KxMapGroupIcon.h"
#include "RenderEngine/Spatial/QuadTreeSpatialIndex.h"
#include "RenderEngine/Text/KxMapGlyphServer.h"
#include "RenderEngine/Text/KxUnicode.h"
#include "foundation/Log.h"

using Kx::Foundation::LogLevel_Info;

KX_LOG_INIT();
static Kx::Foundation::Topic s_groupIconTopic("annotationTest");

namespace {

// The screen plane the grouping's index covers: members on screen reach
// into it, with the margin the placement keeps around the screen and more.
constexpr double kIndexSpan = 4.0;

// A size from the view document: truncated, negative and NaN giving 0.
unsigned Size(const KxMapConfHandle<double>& handle) {
  const int size = KxMapStyleParamsUtil::TruncateToInt(handle.GetOr(0.0), 0);
  return size > 0 ? static_cast<unsigned>(size) : 0u;
}

using Objects = std::vector<std::shared_ptr<KxMapCullObject>>;

// How many objects two lists share.
size_t Shared(const Objects& a, const Objects& b) {
  return static_cast<size_t>(
      std::count_if(a.begin(), a.end(), [&b](const auto& m) { return std::find(b.begin(), b.end(), m) != b.end(); }));
}

// The screen box around an object's bounds as they stand.
ISpatialIndex2D<size_t>::Box ScreenBox(const KxMapCullObjectPresentation& presentation) {
  double x0 = DBL_MAX, y0 = DBL_MAX, x1 = -DBL_MAX, y1 = -DBL_MAX;
  for (const auto& tetragon : presentation.TetragonBounds()) {
    for (const auto& corner : tetragon.corners) {
      x0 = std::min(x0, double(corner[0]));
      x1 = std::max(x1, double(corner[0]));
      y0 = std::min(y0, double(corner[1]));
      y1 = std::max(y1, double(corner[1]));
    }
  }
  if (x0 > x1) return MakeCenteredBox2D(Kx::math::Point<3, double>(0, 0, 0), 0, 0);
  return MakeCenteredBox2D(Kx::math::Point<3, double>((x0 + x1) / 2, (y0 + y1) / 2, 0), x1 - x0, y1 - y0);
}

}  // namespace

bool KxMapBaseCullSystem::OfOneGroup(const KxMapCullObject& a, const KxMapCullObject& b) {
  return KxMapCullObject::SameIsGroupOf(a, b) || a.IsGroupOf(b) || b.IsGroupOf(a);
}

bool KxMapBaseCullSystem::StandTogether(const KxMapCullObject& a, const KxMapCullObject& b) const {
  if (OfOneGroup(a, b)) return true;
  const auto first = m_placed.find(&a);
  if (first == m_placed.end()) return false;
  const auto second = m_placed.find(&b);
  return second != m_placed.end() && second->second == first->second;
}

bool KxMapBaseCullSystem::GroupInPlay(const KxMapCullObject& object) const {
  return std::any_of(m_groups.begin(), m_groups.end(),
                     [&object](const Group& group) { return group.icon->CullObjectModel().get() == &object; });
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

std::map<std::shared_ptr<KxMapGroupIconParams>, std::vector<KxMapBaseCullSystem::Groupable>>
KxMapBaseCullSystem::GroupableMembers(const Always& always) {
  const eKxMapProjectionStyle style = FrameStyle();
  std::map<std::shared_ptr<KxMapGroupIconParams>, std::vector<Groupable>> groupable;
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
    auto probe = presentation;
    if (!presentation->IsVisible()) {
      presentation->Rebuild(MasterCamera());
    } else if (presentation->InTransition()) {
      probe = std::make_shared<KxMapCullObjectPresentation>(object);
      probe->Rebuild(MasterCamera());
    }
    if (!OnScreen(probe)) continue;
    if (object->CullOnRange() && probe->OutsideValidCullRange(Kx::math::Vec2<float>(0.0f, 1.0f))) continue;
    // What always shows wins wherever it stands: a member under it can
    // neither show nor be grouped, and is left to lose to it.
    if (!Covered(*probe, always)) groupable[params].push_back(Groupable{object, probe, probe->GetImmunityGroupId(m_immunities, m_conf)});
  }
  return groupable;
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
  std::vector<std::pair<KxMapCullRank::Standing, size_t>> order;
  for (size_t i = 0; i < members.size(); ++i) order.emplace_back(m_rank.StandingOf(*members[i].object), i);
  std::sort(order.begin(), order.end());
  std::vector<Groupable> sorted;
  for (const auto& entry : order) sorted.push_back(members[entry.second]);
  members.swap(sorted);
  // Where each stands on screen, so that a lead meets only those near it.
  QuadTreeSpatialIndex<size_t> index(MakeCenteredBox2D(Kx::math::Point<3, double>(0, 0, 0), kIndexSpan, kIndexSpan), 8);
  std::vector<ISpatialIndex2D<size_t>::Box> boxes;
  for (size_t i = 0; i < members.size(); ++i) {
    boxes.push_back(ScreenBox(*members[i].probe));
    index.Insert(i, boxes.back());
  }
  std::vector<Members> groups;
  std::vector<bool> grouped(members.size(), false);
  for (size_t lead = 0; lead < members.size(); ++lead) {
    // An icon stands on its lead's point: one off screen would not be seen,
    // one under what always shows would lose to it.
    const auto& params = members[lead].object->GetSuperGroupParams();
    if (grouped[lead] || !SpotOnScreen(*members[lead].object) || IconCovered(params, *members[lead].object, always))
      continue;
    Members group{members[lead].object};
    std::vector<size_t> taken{lead};
    std::set<size_t> near;
    index.Query(boxes[lead], near);
    // In rank order, as the members are.
    for (const size_t other : near) {
      if (grouped[other] || other == lead) continue;
      if (m_immunities->CanCoexist(members[lead].immunityGroup, members[other].immunityGroup)) continue;
      if (!KxMapCullObjectPresentation::collide2D(*members[lead].probe, *members[other].probe)) continue;
      group.push_back(members[other].object);
      taken.push_back(other);
    }
    // A lead that meets nobody shows on its own; a group whose icon the view
    // would not draw is no group.
    if (group.size() < 2) {
      grouped[lead] = true;
      alone.push_back(members[lead].object);
      continue;
    }
    if (!IconMayShow(*params, *group.front())) continue;
    for (const size_t index : taken) grouped[index] = true;
    groups.push_back(std::move(group));
  }
  return groups;
}

KxMapBaseCullSystem::Presentations KxMapBaseCullSystem::Regroup() {
  Presentations placeNow;
  // No tile to place on (the view shows only ground): nothing takes part,
  // and what comes into play with the tiles is placed then.
  if (!m_roadSet || m_roadSet->empty()) {
    m_grouping.clear();
    return placeNow;
  }
  // Every super group with members or groups in play, even when none of
  // its members takes part now: its groups then retire.
  Always always;
  for (const auto& shown : *m_visibleObjectList) {
    if (shown && !shown->IsCulled() && shown->CullObjectModel()->AlwaysShow()) always.push_back(shown.get());
  }
  auto groupable = GroupableMembers(always);
  const std::set<const KxMapCullObject*> groupingBefore = std::move(m_grouping);
  m_grouping.clear();
  for (const auto& entry : groupable) {
    for (const Groupable& member : entry.second) m_grouping.insert(member.object.get());
  }
  for (const Group& group : m_groups) groupable[group.icon->CullObjectModel()->IsGroupOf()];
  const auto placedBefore = std::move(m_placed);
  m_placed.clear();
  for (auto& [params, members] : groupable) {
    Members alone;
    const std::vector<Members> formed = GroupsOf(members, always, alone);
    KeepIcons(params, formed);
    for (const Members& group : formed) {
      for (const auto& member : group) m_placed[member.get()] = params.get();
    }
    for (const auto& member : alone) m_placed[member.get()] = params.get();
  }

  // The members of an icon that shows leave the placement; those of one
  // that does not, or no longer of a group, are placed again. Those of an
  // icon being built show side by side until it comes.
  std::set<std::shared_ptr<KxMapCullObject>> represented;
  for (const Group& group : m_groups) {
    if (group.icon->IsCulled()) continue;
    represented.insert(group.members.begin(), group.members.end());
  }
  for (const auto& [object, presentation] : m_systemObjects) {
    if (!presentation || !object->GetSuperGroupParams()) continue;
    const bool grouped = represented.count(object) != 0;
    if (grouped == presentation->IsGrouped()) {
      // Come into play, or newly placed by the grouping: placed at once.
      const bool arrived = m_grouping.count(object.get()) && !groupingBefore.count(object.get());
      const bool placed = m_placed.count(object.get()) && !placedBefore.count(object.get());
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
  std::vector<Group*> held;
  for (Group& group : m_groups) {
    if (group.icon->CullObjectModel()->IsGroupOf() == params) held.push_back(&group);
  }
  std::vector<Group*> continued(formed.size(), nullptr);
  const auto take = [&held](Group* group) { held.erase(std::find(held.begin(), held.end(), group)); };
  // A group on the same lead continues its icon.
  for (size_t i = 0; i < formed.size(); ++i) {
    const auto same = std::find_if(held.begin(), held.end(),
                                   [&](const Group* group) { return group->members.front() == formed[i].front(); });
    if (same == held.end()) continue;
    continued[i] = *same;
    take(*same);
  }
  // Else the one sharing most of its members, the first-ranked lead first.
  for (size_t i = 0; i < formed.size(); ++i) {
    if (continued[i]) continue;
    Group* best = nullptr;
    size_t most = 0;
    for (Group* group : held) {
      const size_t shared = Shared(group->members, formed[i]);
      if (shared > most || (shared == most && best && m_rank.Before(*group->members.front(), *best->members.front()))) {
        if (shared == 0) continue;
        best = group;
        most = shared;
      }
    }
    if (!best) continue;
    continued[i] = best;
    take(best);
  }
  // Groups are known by their icons from here: new groups move the
  // vector's elements.
  std::vector<std::shared_ptr<KxMapCullObjectPresentation>> icons(formed.size()), retiring;
  for (size_t i = 0; i < formed.size(); ++i) {
    if (continued[i]) icons[i] = continued[i]->icon;
  }
  for (const Group* group : held) retiring.push_back(group->icon);
  const auto of = [this](const std::shared_ptr<KxMapCullObjectPresentation>& icon) {
    return std::find_if(m_groups.begin(), m_groups.end(), [&icon](const Group& g) { return g.icon == icon; });
  };
  for (const auto& icon : retiring) {
    const auto found = of(icon);
    Retire(*found);
    m_groups.erase(found);
  }
  for (size_t i = 0; i < formed.size(); ++i) {
    if (!icons[i]) {
      Group group;
      group.icon = std::make_shared<KxMapCullObjectPresentation>(MakeGroupObject(params, *formed[i].front()));
      icons[i] = group.icon;
      m_groups.push_back(std::move(group));
    }
    Follow(*of(icons[i]), formed[i]);
  }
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
  bool taken = false;
  for (auto& text : *renderData->GetSegments().texts) {
    if (!text.presentation) continue;
    auto group = std::find_if(m_groups.begin(), m_groups.end(),
                              [&text](const Group& g) { return g.icon == text.presentation; });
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
      group = std::prev(m_groups.end());
    }
    // A group that has gone, or a count the group no longer shows.
    if (group == m_groups.end() || (group->delivered != 0 && text.members != group->queued)) {
      text.presentation.reset();
      continue;
    }
    // In place of the text it showed.
    if (m_groupIconRenderData) {
      for (const auto& earlier : *m_groupIconRenderData) {
        for (auto& old : *earlier->GetSegments().texts) {
          if (old.presentation == text.presentation) old.presentation.reset();
        }
      }
    }
    group->delivered = text.members;
    text.presentation->CullObjectModel()->SetRects(text.bounds);
    if (!m_systemObjects.count(text.presentation->CullObjectModel())) AddCullObjectPresentation(text.presentation);
    text.presentation->Rebuild(MasterCamera());
    taken = true;
  }
  if (!taken) return;
  if (!m_groupIconRenderData) m_groupIconRenderData = std::make_shared<GroupIconRenderDataList>();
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
  std::vector<std::pair<KxMapCullRank::Standing, std::shared_ptr<GroupIconRenderData>>> ranked;
  for (const auto& renderData : *m_groupIconRenderData) {
    const KxMapCullObject* icon = iconOf(renderData);
    ranked.emplace_back(icon ? m_rank.StandingOf(*icon) : KxMapCullRank::Standing(), renderData);
  }
  // Drawn last, on top, the one that ranks first.
  std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return b.first < a.first; });
  m_groupIconRenderData->clear();
  for (auto& entry : ranked) m_groupIconRenderData->push_back(std::move(entry.second));
}

void KxMapBaseCullSystem::PruneGroupIcons() {
  if (!m_groupIconRenderData) return;
  for (auto it = m_groupIconRenderData->begin(); it != m_groupIconRenderData->end();) {
    bool drawn = false;
    for (auto& text : *(*it)->GetSegments().texts) {
      if (!text.presentation) continue;
      const auto& object = text.presentation->CullObjectModel();
      // Out of play and faded out (or never placed): gone for good.
      if (!GroupInPlay(*object) && !text.presentation->IsVisible()) {
        const auto entry = m_systemObjects.find(object);
        if (entry != m_systemObjects.end() && entry->second == text.presentation) EraseCullObject(entry);
        text.presentation.reset();
        continue;
      }
      drawn = true;
    }
    it = drawn ? std::next(it) : m_groupIconRenderData->erase(it);
  }
  if (m_groupIconRenderData->size() != m_loggedGroupIcons) {
    m_loggedGroupIcons = m_groupIconRenderData->size();
    KX_LOG(s_groupIconTopic, LogLevel_Info) << "group icon count: " << m_loggedGroupIcons;
  }
}

void KxMapBaseCullSystem::ForgetGroups() {
  for (Group& group : m_groups) Retire(group);
  m_groups.clear();
  m_placed.clear();
  m_grouping.clear();
}

void KxMapBaseCullSystem::ReleaseGroupIcons() {
  for (Group& group : m_groups) {
    Retire(group);
    group.icon->CullObjectModel()->SetEnabled(false);
    const auto entry = m_systemObjects.find(group.icon->CullObjectModel());
    if (entry != m_systemObjects.end()) EraseCullObject(entry);
  }
  m_groups.clear();
  m_placed.clear();
  if (m_groupIconRenderData) m_groupIconRenderData->clear();
}
