// Group icons of the base cull system: made when two objects of one super
// group collide, collected once built, and retired when their groups empty.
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

const std::shared_ptr<KxMapCullObject>& KxMapBaseCullSystem::Lead(const std::shared_ptr<KxMapCullObject>& first,
                                                                  const std::shared_ptr<KxMapCullObject>& second) const {
  return m_rank.Before(*second, *first) ? second : first;
}

void KxMapBaseCullSystem::CreateGroupIcon(const std::shared_ptr<KxMapCullObject>& first,
                                          const std::shared_ptr<KxMapCullObject>& second) {
  if (!m_groupIcons) m_groupIcons = std::make_shared<std::deque<KxMapGroupIcon>>();
  const std::shared_ptr<KxMapCullObject>& lead = Lead(first, second);
  const std::shared_ptr<KxMapCullObject>& other = lead == first ? second : first;
  const std::shared_ptr<KxMapGroupIconParams>& params = lead->GetSuperGroupParams();
  m_groupIcons->emplace_back(lead->GetPositionDM5(), params, nullptr, std::make_shared<KxMapPickableGroupIcon>());
  KxMapGroupIcon& icon = m_groupIcons->back();
  icon.AddMember(lead);
  icon.AddMember(other);
  if (params && m_glyphServer) {
    int style = eKxMapFontStyle_Regular;
    if (params->m_fontBold.GetOr(false)) style |= eKxMapFontStyle_Bold;
    if (params->m_fontItalic.GetOr(false)) style |= eKxMapFontStyle_Italic;
    // The style's text followed by the member count: the icon's geometry is
    // built once, so the count is the members it was made with.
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
        if (!RetireGoneGroup(text.presentation)) allGone = false;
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

bool KxMapBaseCullSystem::RetireGoneGroup(const std::shared_ptr<KxMapCullObjectPresentation>& group) {
  const std::shared_ptr<KxMapCullObject> object = group ? group->CullObjectModel() : nullptr;
  if (!object) return true;
  const auto inPlay = [this](const std::shared_ptr<KxMapCullObject>& member) {
    return m_systemObjects.count(member) != 0;
  };
  if (m_systemObjects.count(object) != 0 && !object->EmptyGroup(inPlay) && GroupStands(*object)) return false;
  RetireGroup(group);
  return true;
}

bool KxMapBaseCullSystem::GroupStands(const KxMapCullObject& group) const {
  if (!SpotOnScreen(group) || !group.Members()) return false;
  std::vector<std::shared_ptr<KxMapCullObjectPresentation>> members;
  const KxMapCullObject* first = nullptr;
  for (const auto& weak : *group.Members()) {
    const auto member = weak.lock();
    const auto found = member ? m_systemObjects.find(member) : m_systemObjects.end();
    if (found == m_systemObjects.end() || !found->second) continue;
    // A member panned off would not join the group anew.
    if (!OnScreen(found->second)) return false;
    members.push_back(found->second);
    if (!first || m_rank.Before(*member, *first)) first = member.get();
  }
  if (!first) return false;
  // An object of the group's kind shown on its own that ranks before every
  // member and meets one: placed afresh, the members would have met it
  // first and grouped with it.
  for (const auto& shown : *m_visibleObjectList) {
    if (!shown || shown->IsCulled() || shown->IsGrouped()) continue;
    const KxMapCullObject& object = *shown->CullObjectModel();
    if (!KxMapCullObject::SameSuperGroup(object, *first) || !m_rank.Before(object, *first)) continue;
    const int id = shown->GetImmunityGroupId(m_immunities, m_conf);
    for (const auto& member : members) {
      if (!m_immunities->CanCoexist(id, member->GetImmunityGroupId(m_immunities, m_conf)) &&
          KxMapCullObjectPresentation::collide2D(shown, member))
        return false;
    }
  }
  return true;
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
