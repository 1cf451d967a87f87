// Group icons of the base cull system: made when objects of one super group
// collide, collected once built, kept on their lead and made afresh when
// their count changes, and retired when they no longer stand for their
// members or are not drawn.
#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string>
#include <vector>

#include "RenderEngine/Builders/KxMapGroupIconBuilder.h"
#include "RenderEngine/Builders/KxMapRenderData.h"
#include "RenderEngine/Camera/KxMapPickableGroupIcon.h"
#include "RenderEngine/Config/KxMapGroupIconParams.h"
#include "RenderEngine/Config/KxMapStyleParamsUtil.h"
#include "RenderEngine/Culling/KxMapBaseCullSystem.h"
#include "RenderEngine/Culling/KxMapCullImmunities.h"
#include "RenderEngine/Culling/KxMapCullObjectPresentation.h"
#include "RenderEngine/Culling/KxMapGroupIcon.h"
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

std::shared_ptr<KxMapCullObject> KxMapBaseCullSystem::LeadOf(const Members& members) const {
  std::shared_ptr<KxMapCullObject> lead;
  for (const auto& member : members) {
    if (!member || !SpotOnScreen(*member)) continue;
    if (!lead || m_rank.Before(*member, *lead)) lead = member;
  }
  return lead;
}

bool KxMapBaseCullSystem::MemberInPlay(const std::shared_ptr<KxMapCullObject>& member) const {
  return member && !member->IsRemoved() && m_systemObjects.count(member) != 0 &&
         !SwitchedOff(*member, m_enabledLayers) && !Undrawn(*member);
}

bool KxMapBaseCullSystem::MayGroup(const KxMapCullObjectPresentation& a, const KxMapCullObjectPresentation& b) const {
  const auto& first = a.CullObjectModel();
  const auto& second = b.CullObjectModel();
  if (a.IsGrouped() || b.IsGrouped() || !KxMapCullObject::SameSuperGroup(*first, *second)) return false;
  // The view draws group icons with its 3-D text.
  if (!m_text3DShown) return false;
  const auto lead = LeadOf(Members{first, second});
  if (!lead) return false;
  if (GroupIconStillBeaten(a, *lead) || GroupIconStillBeaten(b, *lead)) return false;
  // An icon the placement would refuse on the spot would hide both unseen.
  const KxMapGroupIconParams& params = *lead->GetSuperGroupParams();
  if (params.m_alwaysVisible.GetOr(false)) return true;
  if (IsRejected(KxMapCRC::OfText(params.m_text.GetOr(std::string())))) return false;
  return !m_dangerConeEnabled.Get() ||
         !m_dangerCone->OperatesOn(m_immunities->GetGroupId(params.m_immunityGroup.GetOr(std::string()), m_conf)) ||
         m_dangerCone->Inside(lead->GetPositionDM5());
}

bool KxMapBaseCullSystem::GroupIconStillBeaten(const KxMapCullObjectPresentation& member,
                                               const KxMapCullObject& lead) const {
  const auto winner = member.GroupIconBeatenBy().lock();
  if (!winner || winner->IsCulled()) return false;
  const std::shared_ptr<KxMapCullObjectPresentation>& icon = member.BeatenGroupIcon();
  if (!icon) return true;
  // The icon that lost, standing on the new group's lead as a new icon
  // would: once the camera or the host has moved them apart, it meets the
  // winner no more, and the members group as they would in a fresh view.
  icon->CullObjectModel()->SetPositionDM5(lead.GetPositionDM5());
  icon->Rebuild(MasterCamera());
  return KxMapCullObjectPresentation::collide2D(*icon, *winner);
}

void KxMapBaseCullSystem::CreateGroupIcon(const Members& members) {
  const std::shared_ptr<KxMapCullObject> lead = LeadOf(members);
  if (!lead) return;
  Members ordered;
  for (const auto& member : members) {
    if (member && member != lead) ordered.push_back(member);
  }
  std::sort(ordered.begin(), ordered.end(),
            [this](const auto& a, const auto& b) { return m_rank.Before(*a, *b); });
  ordered.insert(ordered.begin(), lead);
  if (!m_groupIcons) m_groupIcons = std::make_shared<std::deque<KxMapGroupIcon>>();
  const std::shared_ptr<KxMapGroupIconParams>& params = lead->GetSuperGroupParams();
  m_groupIcons->emplace_back(lead->GetPositionDM5(), params, nullptr, std::make_shared<KxMapPickableGroupIcon>());
  KxMapGroupIcon& icon = m_groupIcons->back();
  for (const auto& member : ordered) {
    icon.AddMember(member);
    // The icon stands for it from now on: it leaves the list at once.
    const auto found = m_systemObjects.find(member);
    if (found == m_systemObjects.end() || !found->second) continue;
    found->second->SetGrouped(true);
    found->second->SetCulled(true);
    m_visibleObjectList->take(*found->second);
  }
  if (params && m_glyphServer) {
    int style = eKxMapFontStyle_Regular;
    if (params->m_fontBold.GetOr(false)) style |= eKxMapFontStyle_Bold;
    if (params->m_fontItalic.GetOr(false)) style |= eKxMapFontStyle_Italic;
    // The style's text followed by the member count: the icon's geometry is
    // built once, so a group whose count changes is made afresh.
    const std::string text = params->m_text.GetOr(std::string()) + std::to_string(icon.m_members.size());
    icon.m_glyphs = m_glyphServer->GetGlyphString(KxUTF8StringToUnicodeString(text),
                                                  params->m_fontFace.GetOr(std::string()), eKxMapFontStyle(style),
                                                  Size(params->m_fontSize), Size(params->m_fontHaloSize));
  }
}

void KxMapBaseCullSystem::PruneGroupIcons() {
  if (!m_groupIconRenderData) return;
  for (auto it = m_groupIconRenderData->begin(); it != m_groupIconRenderData->end();) {
    bool allGone = true;
    const auto& renderData = *it;
    if (renderData && renderData->HasSegments() && renderData->GetSegments().texts) {
      // Every group is looked at: one that empties behind a live one must
      // leave as well. A render data stays while one of its groups lives.
      for (const auto& text : *renderData->GetSegments().texts) {
        if (!RetireGoneGroup(text.presentation, text.members)) allGone = false;
      }
    }
    it = allGone ? m_groupIconRenderData->erase(it) : std::next(it);
  }
  if (m_groupIconRenderData->size() != m_loggedGroupIcons) {
    m_loggedGroupIcons = m_groupIconRenderData->size();
    KX_LOG(s_groupIconTopic, LogLevel_Info) << "group icon count: " << m_loggedGroupIcons;
  }
}

void KxMapBaseCullSystem::ReleaseGroupIcons() {
  if (!m_groupIconRenderData) return;
  for (const auto& renderData : *m_groupIconRenderData) {
    if (!renderData || !renderData->HasSegments() || !renderData->GetSegments().texts) continue;
    for (const auto& text : *renderData->GetSegments().texts) RetireGroup(text.presentation);
  }
  m_groupIconRenderData->clear();
}

bool KxMapBaseCullSystem::RetireGoneGroup(const std::shared_ptr<KxMapCullObjectPresentation>& group,
                                          uint32_t countShown) {
  const std::shared_ptr<KxMapCullObject> object = group ? group->CullObjectModel() : nullptr;
  if (!object) return true;
  const auto inPlay = [this](const std::shared_ptr<KxMapCullObject>& member) {
    if (MemberInPlay(member)) return true;
    // Switched off or undrawn, it leaves the group a candidate, to show
    // once it is drawn again.
    const auto found = m_systemObjects.find(member);
    if (found != m_systemObjects.end() && found->second) found->second->SetGrouped(false);
    return false;
  };
  const bool inMap = m_systemObjects.count(object) != 0;
  // Tested and culled: it lost a contest or its re-test, so nothing is
  // drawn for its members. What beat it keeps them from grouping again
  // while it shows.
  if (inMap && group->IsCulled() && group->TestedIn() != 0 && object->Members()) {
    const auto winner = group->GroupIconBeatenBy().lock();
    for (const auto& weak : *object->Members()) {
      const auto member = weak.lock();
      const auto found = member ? m_systemObjects.find(member) : m_systemObjects.end();
      if (found != m_systemObjects.end() && found->second) found->second->SetGroupIconBeatenBy(winner, group);
    }
    RetireGroup(group);
    return true;
  }
  if (!inMap || object->EmptyGroup(inPlay) || !GroupStands(*group)) {
    RetireGroup(group);
    return true;
  }
  if (object->Members()->size() == countShown) return false;
  // Its text shows another count: an icon made afresh shows theirs.
  Members members;
  for (const auto& weak : *object->Members()) {
    if (const auto member = weak.lock()) members.push_back(member);
  }
  RetireGroup(group);
  CreateGroupIcon(members);
  return true;
}

std::shared_ptr<KxMapCullObject> KxMapBaseCullSystem::GroupStands(const KxMapCullObjectPresentation& group) {
  const auto& object = group.CullObjectModel();
  if (!object->Members()) return nullptr;
  Members members;
  std::vector<std::shared_ptr<KxMapCullObjectPresentation>> placed;
  const KxMapCullObject* first = nullptr;
  for (const auto& weak : *object->Members()) {
    const auto member = weak.lock();
    const auto found = member ? m_systemObjects.find(member) : m_systemObjects.end();
    if (found == m_systemObjects.end() || !found->second) continue;
    // A member panned off would not join the group anew.
    if (!OnScreen(found->second)) return nullptr;
    members.push_back(member);
    placed.push_back(found->second);
    if (!first || m_rank.Before(*member, *first)) first = member.get();
  }
  const auto lead = LeadOf(members);
  if (!lead) return nullptr;
  // The icon follows its lead wherever the host moves it; its matrices take
  // the place from the next frame.
  object->SetPositionDM5(lead->GetPositionDM5());
  // Members that moved apart: one meeting neither another member nor the
  // icon would show on its own, placed afresh. The icon stands on the lead,
  // so the lead meets it wherever it goes: only another member holds it.
  const auto entry = m_systemObjects.find(object);
  // An icon not drawn yet (one just made for a member that met only the
  // icon before it) is placed where it stands, as its first test would.
  if (entry != m_systemObjects.end() && entry->second && !entry->second->IsVisible())
    entry->second->Rebuild(MasterCamera());
  for (const auto& member : placed) {
    bool meets = member->CullObjectModel() != lead && entry != m_systemObjects.end() &&
                 KxMapCullObjectPresentation::collide2D(member, entry->second);
    for (const auto& other : placed) {
      meets = meets || (other != member && KxMapCullObjectPresentation::collide2D(member, other));
    }
    if (!meets) return nullptr;
  }
  // An object of the group's kind shown on its own that ranks before every
  // member and meets one: placed afresh, the members would have met it
  // first and grouped with it.
  for (const auto& shown : *m_visibleObjectList) {
    if (!shown || shown->IsCulled() || shown->IsGrouped()) continue;
    const KxMapCullObject& other = *shown->CullObjectModel();
    if (!KxMapCullObject::SameSuperGroup(other, *first) || !m_rank.Before(other, *first)) continue;
    const int id = shown->GetImmunityGroupId(m_immunities, m_conf);
    for (const auto& member : placed) {
      if (!m_immunities->CanCoexist(id, member->GetImmunityGroupId(m_immunities, m_conf)) &&
          KxMapCullObjectPresentation::collide2D(shown, member))
        return nullptr;
    }
  }
  return lead;
}

void KxMapBaseCullSystem::RetireGroup(const std::shared_ptr<KxMapCullObjectPresentation>& group) {
  const std::shared_ptr<KxMapCullObject> object = group ? group->CullObjectModel() : nullptr;
  if (!object) return;
  const auto entry = m_systemObjects.find(object);
  const bool inPlay = entry != m_systemObjects.end();
  group->SetCulled(true);
  // Its geometry stays while another group of its render data lives, and
  // the group-icon renderer draws only what is switched on.
  object->SetEnabled(false);
  // Grouped members are never admitted on their own; these have nothing
  // standing for them any more.
  for (const auto& weak : object->TakeMembers()) {
    const auto member = weak.lock();
    const auto found = member ? m_systemObjects.find(member) : m_systemObjects.end();
    if (found != m_systemObjects.end() && found->second) found->second->SetGrouped(false);
  }
  if (!inPlay) return;
  for (auto listed = m_visibleObjectList->begin(); listed != m_visibleObjectList->end();) {
    listed = *listed && (*listed)->CullObjectModel() == object ? m_visibleObjectList->remove(listed)
                                                                : std::next(listed);
  }
  EraseCullObject(entry);
}
