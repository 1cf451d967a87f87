/*
 * Turns queued group icons into one piece of render data, hands it to the cull system and answers
 * the icons' objects. The shorter overload takes the icons out of the system's own queue first and
 * then goes the same way.
 */
#include "support/GroupIconDelivery.h"

#include "RenderEngine/Builders/KxMapGroupIconBuilder.h"
#include "RenderEngine/Builders/KxMapRenderData.h"
#include "RenderEngine/Culling/KxMapBaseCullSystem.h"
#include "RenderEngine/Culling/KxMapCullObjectPresentation.h"
#include "RenderEngine/Culling/KxMapGroupIcon.h"

namespace Kx {
namespace Test {

std::vector<std::shared_ptr<KxMapCullObject>> DeliverGroupIcons(KxMapBaseCullSystem& system,
                                                                const std::shared_ptr<std::deque<KxMapGroupIcon>>& icons) {
  std::vector<std::shared_ptr<KxMapCullObject>> delivered;
  // Null means nothing to deliver and leaves the system untouched; an empty queue still delivers
  // an empty list of texts.
  if (!icons) return delivered;
  auto segments = std::make_shared<KxMapGroupIconBuilder::Segments>();
  segments->texts = std::make_shared<std::deque<KxMapGroupIconBuilder::TextSegment>>();
  for (const KxMapGroupIcon& icon : *icons) {
    KxMapGroupIconBuilder::TextSegment text;
    text.presentation = icon.m_presentation;
    text.members = uint32_t(icon.m_members.size());
    const auto& bounds = icon.m_presentation->CullObjectModel()->RawRectBounds();
    text.bounds.assign(bounds.begin(), bounds.end());
    segments->texts->push_back(std::move(text));
    // Pushed in step with the texts, so entry i of the answer belongs to text i.
    delivered.push_back(icon.m_presentation->CullObjectModel());
  }
  // One call carries the texts of all the icons; the vertices stay empty.
  system.AddGroupIconRenderData(std::make_shared<KxMapRenderData<KxMapGroupIconBuilder>>(
      nullptr, segments, std::make_shared<KxMapGroupIconBuilder::Vertices>()));
  return delivered;
}

std::vector<std::shared_ptr<KxMapCullObject>> DeliverGroupIcons(KxMapBaseCullSystem& system) {
  return DeliverGroupIcons(system, system.GetAndClearGroupIconsBuildData());
}

}  // namespace Test
}  // namespace Kx
