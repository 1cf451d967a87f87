#pragma once
// A group icon: one icon with a count that stands for several colliding
// members of one group, created by a view's cull system and built into
// geometry by a group-icon builder. A group the placement keeps names its
// icon's presentation, which every build of its count text serves; a group
// without one gets an icon object of its own from the builder.
#include <memory>
#include <vector>

#include "RenderEngine/IKxMapEngine.h"
#include "RenderEngine/Text/KxMapGlyphString.h"
#include "foundation/Math/Point.h"

class KxMapCullObject;
class KxMapCullObjectPresentation;
class KxMapGroupIconParams;

class KxMapGroupIcon {
 public:
  KxMapGroupIcon(const Kx::math::Point3<double>& position, const std::shared_ptr<KxMapGroupIconParams>& params,
                 const KxMapGlyphString& glyphs, const std::shared_ptr<const IKxMapEngine::Pickable>& pickable)
      : m_position(position), m_params(params), m_glyphs(glyphs), m_pickable(pickable) {}

  void AddMember(const std::shared_ptr<KxMapCullObject>& member) { m_members.push_back(member); }

  Kx::math::Point3<double> m_position;  // global grid, of the first member
  std::shared_ptr<KxMapGroupIconParams> m_params;
  KxMapGlyphString m_glyphs;  // the count text; empty when a glyph found no slot
  std::shared_ptr<const IKxMapEngine::Pickable> m_pickable;
  std::vector<std::shared_ptr<KxMapCullObject>> m_members;
  std::shared_ptr<KxMapCullObjectPresentation> m_presentation;  // the group's icon, when the placement keeps it
};
